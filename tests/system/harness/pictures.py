"""Table pictures for scenarios: a mini-game table as a player sees it, drawn from plain shapes so
that a scenario knows exactly what is on it (the felt's colour, where the cards lie)."""

from . import png

FELT_GREEN = (24, 150, 84)
FELT_RED = (150, 34, 30)
FELT_BLUE = (30, 60, 160)
CARD_WHITE = (250, 250, 246)
INK_RED = (200, 20, 30)
INK_BLACK = (20, 20, 24)


def table(width=1280, height=720, felt=FELT_GREEN, hand=8, played=3):
    """A table: felt, a row of `hand` cards along the bottom, `played` cards in the middle, two
    opponents' card backs at the sides and a dark operation bar above the hand."""
    picture = png.Picture(width, height, 3, fill=felt)
    card_w, card_h = width // 18, height // 6
    # The player's hand, overlapping, along the bottom.
    start = (width - (hand - 1) * card_w * 2 // 3 - card_w) // 2
    for i in range(hand):
        x = start + i * card_w * 2 // 3
        y = height - card_h - height // 24
        _card(picture, x, y, card_w, card_h, INK_RED if i % 2 else INK_BLACK)
    # The cards just played.
    start = (width - played * (card_w + 6)) // 2
    for i in range(played):
        _card(picture, start + i * (card_w + 6), height // 2 - card_h // 2, card_w, card_h,
              INK_BLACK)
    # The opponents' backs.
    for x in (width // 20, width - width // 20 - card_w):
        picture.fill_rect(x, height // 4, card_w, card_h, (40, 70, 150))
        picture.fill_rect(x + 4, height // 4 + 4, card_w - 8, card_h - 8, (70, 110, 200))
    # The operation bar.
    picture.fill_rect(width // 3, height - card_h - height // 8, width // 3, height // 22,
                      (30, 30, 34))
    return picture


def _card(picture, x, y, w, h, ink):
    picture.fill_rect(x - 1, y - 1, w + 2, h + 2, (60, 60, 60))
    picture.fill_rect(x, y, w, h, CARD_WHITE)
    picture.fill_rect(x + w // 8, y + h // 10, w // 4, h // 6, ink)
    picture.fill_rect(x + w // 3, y + h // 3, w // 3, h // 3, ink)


def solid(width, height, colour):
    return png.Picture(width, height, 3, fill=colour)
