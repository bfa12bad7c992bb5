"""The one exception a scenario's helpers raise: a check that cannot go on, with the reason."""


class ScenarioFailure(Exception):
    pass
