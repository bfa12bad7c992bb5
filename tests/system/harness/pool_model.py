"""What the generated "pool" test model gives for a picture, worked out from the model file itself.

The pool model averages each input channel over the 800 x 800 letterboxed picture and turns the
three means into 300 rows of (x1, y1, x2, y2, score, class) with a 1 x 1 convolution. Its weights
and biases are read here straight from the ONNX file (protobuf wire format, standard library
only), so a scenario checks the program against the model, not against the program's own code.
"""

import struct


def _varint(data, at):
    value = shift = 0
    while True:
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        if byte < 0x80:
            return value, at
        shift += 7


def _fields(data):
    """(field number, wire type, value) of one protobuf message, length-delimited values as
    bytes."""
    at = 0
    while at < len(data):
        key, at = _varint(data, at)
        number, wire = key >> 3, key & 7
        if wire == 0:
            value, at = _varint(data, at)
        elif wire == 1:
            value, at = data[at:at + 8], at + 8
        elif wire == 2:
            length, at = _varint(data, at)
            value, at = data[at:at + length], at + length
        elif wire == 5:
            value, at = data[at:at + 4], at + 4
        else:
            raise ValueError("unsupported protobuf wire type %d" % wire)
        yield number, wire, value


def _initializers(model_bytes):
    """name -> list of floats, for the float initializers of the model's graph."""
    out = {}
    for number, _, graph in _fields(model_bytes):
        if number != 7:  # ModelProto.graph
            continue
        for field, _, tensor in _fields(graph):
            if field != 5:  # GraphProto.initializer
                continue
            name, data_type, raw, floats = "", 0, None, []
            for t_field, t_wire, value in _fields(tensor):
                if t_field == 8:
                    name = value.decode("utf-8")
                elif t_field == 2:
                    data_type = value
                elif t_field == 9:
                    raw = value
                elif t_field == 4 and t_wire == 2:
                    floats += struct.unpack("<%df" % (len(value) // 4), value)
            if data_type == 1:  # FLOAT
                out[name] = list(struct.unpack("<%df" % (len(raw) // 4), raw)) if raw else floats
    return out


def _f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def expected_detections(model_path, manifest, picture):
    """The detections the program should print for `picture` (a png.Picture), as dictionaries
    with "class_id", "label", "confidence" and "bounds", in output-row order."""
    with open(model_path, "rb") as source:
        weights = _initializers(source.read())
    w, b = weights["w"], weights["b"]
    detector = manifest["detector"]
    names = detector["class_names"]
    threshold = detector["confidence_threshold"]

    side = 800.0
    s = _f32(min(side / picture.width, side / picture.height))
    pad_x = _f32((side - picture.width * s) * 0.5)
    pad_y = _f32((side - picture.height * s) * 0.5)
    # The letterboxed input is the scaled picture on black: its channel means are the picture's,
    # weighted by the share of the square the picture covers.
    cover = (picture.width * s) * (picture.height * s) / (side * side)
    means = [m / 255.0 * cover for m in picture.mean()[:3]]

    detections = []
    for r in range(len(b) // 6):
        row = []
        for k in range(6):
            i = r * 6 + k
            row.append(b[i] + sum(w[i * 3 + c] * means[c] for c in range(3)))
        score, cls = row[4], row[5]
        if score < threshold or cls < 0 or cls != int(cls) or int(cls) >= len(names):
            continue
        sw, sh = picture.width * s, picture.height * s
        clamp = lambda v: min(1.0, max(0.0, v))
        box = [clamp((row[0] - pad_x) / sw), clamp((row[1] - pad_y) / sh),
               clamp((row[2] - pad_x) / sw), clamp((row[3] - pad_y) / sh)]
        if not (box[2] > box[0] and box[3] > box[1]):
            continue
        detections.append({"class_id": int(cls), "label": names[int(cls)], "confidence": score,
                           "bounds": box})
    return detections


def differences(actual, expected, confidence_tolerance=0.01, bounds_tolerance=1e-4):
    """What differs between printed and expected detections (empty when they agree)."""
    problems = []
    if [d["class_id"] for d in actual] != [d["class_id"] for d in expected]:
        return ["classes %s, expected %s" % ([d["class_id"] for d in actual],
                                             [d["class_id"] for d in expected])]
    for a, e in zip(actual, expected):
        if a["label"] != e["label"]:
            problems.append("class %d labelled %r, expected %r" % (a["class_id"], a["label"],
                                                                  e["label"]))
        if abs(a["confidence"] - e["confidence"]) > confidence_tolerance:
            problems.append("class %d confidence %.4f, expected %.4f" % (
                a["class_id"], a["confidence"], e["confidence"]))
        if any(abs(x - y) > bounds_tolerance for x, y in zip(a["bounds"], e["bounds"])):
            problems.append("class %d bounds %s, expected %s" % (a["class_id"], a["bounds"],
                                                                e["bounds"]))
    return problems
