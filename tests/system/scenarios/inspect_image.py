"""--inspect-image runs the deployed detector on table pictures and prints exactly what the model
gives for each; a missing model and a model the build's manifest does not name are refused."""

import json
from pathlib import Path

from harness import pictures, pool_model

TABLES = [
    # (name, picture): felts of different colours and shapes give different detections (the
    # pool model scores a "3" by the mean red, a big joker by the mean blue and a pass mark, in
    # the square's top corner, by the mean green).
    ("green-square-table", pictures.table(1024, 1024, pictures.FELT_GREEN)),
    ("red-wide-table", pictures.table(1600, 800, pictures.FELT_RED, hand=12, played=4)),
    ("blue-table", pictures.table(1280, 720, pictures.FELT_BLUE, hand=5, played=0)),
]


def run(s):
    manifest = json.loads(Path(s.harness["manifest"]).read_text(encoding="utf-8"))
    model = s.harness["installed_model"]
    for name, picture in TABLES:
        path = s.picture(name + ".png", picture)
        done = s.vantorel.run("--inspect-image", path)
        s.check_equal(done.code, 0, "%s: exit code" % name)
        s.check_equal(done.stderr, "", "%s: standard error" % name)
        (s.out / (name + ".json")).write_text(done.stdout, encoding="utf-8")
        try:
            printed = json.loads(done.stdout)
        except ValueError:
            s.check(False, "%s: standard output is one JSON array (%r)" % (name, done.stdout))
            continue
        expected = pool_model.expected_detections(model, manifest, picture)
        s.check(len(expected) >= 2, "%s: the model finds more than the operation area (%d "
                "detections)" % (name, len(expected)))
        problems = pool_model.differences(printed, expected)
        s.check(not problems, "%s: the detections are the model's%s" % (
            name, "" if not problems else ": " + "; ".join(problems)))

    table = s.picture("table.png", pictures.table())
    refusals = [
        # (what, model option, the error line)
        ("no model file", "none",
         "没有找到识别模型: %s 不存在\n" % (s.tmp / "no-model-here.onnx")),
        ("a model the manifest does not name", Path(s.harness["test_models_dir"]) / "probe.onnx",
         "识别模型校验失败\n"),
    ]
    for what, model_option, error in refusals:
        done = s.vantorel.run("--inspect-image", table, model=model_option)
        s.check_equal((done.code, done.stdout, done.stderr), (1, "", error), what)
