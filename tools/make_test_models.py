#!/usr/bin/env python3
"""Writes the small ONNX detector models the tests and benchmarks use, each with its manifest.

Every model takes "images" float32 [1, 3, 800, 800] and gives "output0" float32 [1, 300, 6],
except the ones made to be refused. Plain tensor ops only (the runtime cannot load TopK heads).

  probe      a 1x3 convolution with stride (80, 40) that copies input values: output element
             (c*3 + k, i, j) is input[c, 80*i, 40*j + k], so tests see the sampled tensor itself
             (letterbox bands, bilinear weights, channel order and the 1/255 scale)
  pool       global average pool, then a 1x1 convolution: each row is a fixed affine function of
             the mean red, green and blue of the input (rows of detections whose score follows
             the picture's colour)
  backbone   a YOLO-like stack of 3x3 convolutions with random weights, about 15 GFLOPs at
             800x800 (7.5 G multiply-adds), for benchmarks
  pool_heavy the pool model's rows plus the backbone's output times zero: the pool model's
             detections at the backbone's cost, for timing the program end to end with a model
             of realistic size
  input_640  input [1, 3, 640, 640]       (refused)
  output_7   output [1, 300, 7]           (refused)
  no_output0 output named "detections"    (refused)

Usage: make_test_models.py <output folder>
"""
import hashlib
import json
import pathlib
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

CLASS_NAMES = ["3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K", "A", "2", "小", "大",
               "不出", "地主", "记牌器", "1分", "2分", "3分", "不叫", "抢地主", "操作区", "黑屏提示"]

# The rows of the pool model: (x1, y1, x2, y2, score, class) as affine functions of the mean
# (R, G, B) of the 800x800 input: value = bias + wr*R + wg*G + wb*B.
# Row 0: a "3" whose score is the mean red. Row 1: a "大" whose score is the mean blue.
# Row 2: an operation area, always present. Row 3: a pass mark scored by mean green.
# Other rows stay zero (score 0, dropped by the threshold).
POOL_ROWS = [
    # (bias, (wr, wg, wb)) per column
    [(100, (0, 0, 0)), (200, (0, 0, 0)), (300, (0, 0, 0)), (400, (0, 0, 0)), (0, (1, 0, 0)), (0, (0, 0, 0))],
    [(400, (0, 0, 0)), (400, (0, 0, 0)), (500, (0, 0, 0)), (600, (0, 0, 0)), (0, (0, 0, 1)), (14, (0, 0, 0))],
    [(0, (0, 0, 0)), (500, (0, 0, 0)), (800, (0, 0, 0)), (600, (0, 0, 0)), (0.5, (0, 0, 0)), (23, (0, 0, 0))],
    [(10, (0, 0, 0)), (10, (0, 0, 0)), (90, (0, 0, 0)), (50, (0, 0, 0)), (0, (0, 1, 0)), (15, (0, 0, 0))],
]


def images_input(size=800):
    return helper.make_tensor_value_info("images", TensorProto.FLOAT, [1, 3, size, size])


def save(folder, name, graph, manifest=True):
    model = helper.make_model(graph, producer_name="vantorel-test-models",
                              opset_imports=[helper.make_opsetid("", 13)])
    model.ir_version = 7
    onnx.checker.check_model(model)
    data = model.SerializeToString()
    (folder / f"{name}.onnx").write_bytes(data)
    if manifest:
        doc = {
            "schema_version": 3,
            "detector": {
                "file": f"{name}.onnx",
                "sha256": hashlib.sha256(data).hexdigest(),
                "bytes": len(data),
                "input": {"name": "images", "dtype": "float32", "shape": [1, 3, 800, 800]},
                "output": {"name": "output0", "dtype": "float32", "shape": [1, 300, 6]},
                "confidence_threshold": 0.25,
                "class_names": CLASS_NAMES,
            },
        }
        text = json.dumps(doc, ensure_ascii=False, indent=2).replace("\n", "\r\n") + "\r\n"
        (folder / f"{name}.manifest.json").write_bytes(text.encode("utf-8"))


def const(name, array):
    return numpy_helper.from_array(np.asarray(array), name)


def probe_graph():
    weights = np.zeros((9, 3, 1, 3), dtype=np.float32)
    for c in range(3):
        for k in range(3):
            weights[c * 3 + k, c, 0, k] = 1.0
    nodes = [
        helper.make_node("Conv", ["images", "w"], ["picked"], kernel_shape=[1, 3], strides=[80, 40]),
        helper.make_node("Reshape", ["picked", "shape"], ["output0"]),
    ]
    return helper.make_graph(
        nodes, "probe", [images_input()],
        [helper.make_tensor_value_info("output0", TensorProto.FLOAT, [1, 300, 6])],
        [const("w", weights), const("shape", np.array([1, 300, 6], dtype=np.int64))])


def pool_graph(size=800, out_cols=6, out_name="output0"):
    rows = 300
    weights = np.zeros((rows * out_cols, 3, 1, 1), dtype=np.float32)
    bias = np.zeros((rows * out_cols,), dtype=np.float32)
    for r, row in enumerate(POOL_ROWS):
        for col, (b, w) in enumerate(row[:out_cols]):
            bias[r * out_cols + col] = b
            weights[r * out_cols + col, :, 0, 0] = w
    nodes = [
        helper.make_node("GlobalAveragePool", ["images"], ["mean"]),
        helper.make_node("Conv", ["mean", "w", "b"], ["rows"], kernel_shape=[1, 1]),
        helper.make_node("Reshape", ["rows", "shape"], [out_name]),
    ]
    return helper.make_graph(
        nodes, "pool", [images_input(size)],
        [helper.make_tensor_value_info(out_name, TensorProto.FLOAT, [1, rows, out_cols])],
        [const("w", weights), const("b", bias),
         const("shape", np.array([1, rows, out_cols], dtype=np.int64))])


def backbone_graph():
    rng = np.random.default_rng(7)
    # (in, out, stride) of each 3x3 convolution; SiLU after each, as YOLO backbones do.
    layers = [(3, 32, 2), (32, 64, 2), (64, 64, 1), (64, 128, 2), (128, 128, 1),
              (128, 256, 2), (256, 256, 1), (256, 512, 2)]
    nodes, inits = [], []
    prev = "images"
    for i, (cin, cout, stride) in enumerate(layers):
        w = (rng.standard_normal((cout, cin, 3, 3)) * np.sqrt(2.0 / (cin * 9))).astype(np.float32)
        b = np.zeros((cout,), dtype=np.float32)
        inits += [const(f"w{i}", w), const(f"b{i}", b)]
        nodes.append(helper.make_node("Conv", [prev, f"w{i}", f"b{i}"], [f"c{i}"],
                                      kernel_shape=[3, 3], strides=[stride, stride],
                                      pads=[1, 1, 1, 1]))
        nodes.append(helper.make_node("Sigmoid", [f"c{i}"], [f"s{i}"]))
        nodes.append(helper.make_node("Mul", [f"c{i}", f"s{i}"], [f"a{i}"]))
        prev = f"a{i}"
    w = (rng.standard_normal((6, 512, 1, 1)) * 0.05).astype(np.float32)
    inits += [const("head_w", w), const("head_b", np.zeros((6,), dtype=np.float32)),
              const("starts", np.array([0, 0], dtype=np.int64)),
              const("ends", np.array([15, 20], dtype=np.int64)),
              const("axes", np.array([2, 3], dtype=np.int64)),
              const("shape", np.array([1, 6, 300], dtype=np.int64))]
    nodes += [
        helper.make_node("Conv", [prev, "head_w", "head_b"], ["head"], kernel_shape=[1, 1]),
        helper.make_node("Slice", ["head", "starts", "ends", "axes"], ["grid"]),
        helper.make_node("Reshape", ["grid", "shape"], ["flat"]),
        helper.make_node("Transpose", ["flat"], ["output0"], perm=[0, 2, 1]),
    ]
    return helper.make_graph(
        nodes, "backbone", [images_input()],
        [helper.make_tensor_value_info("output0", TensorProto.FLOAT, [1, 300, 6])], inits)


def heavy_pool_graph():
    pool, backbone = pool_graph(out_name="pool_rows"), backbone_graph()
    # The backbone's names get a prefix of their own (both graphs have a "shape"); the pool's
    # keep theirs, so that what reads the pool's weights by name reads this model too.
    def renamed(name):
        return name if name == "images" else "backbone_" + name
    nodes = list(pool.node)
    for node in backbone.node:
        copy = onnx.NodeProto()
        copy.CopyFrom(node)
        copy.input[:] = [renamed(n) for n in node.input]
        copy.output[:] = [renamed(n) for n in node.output]
        nodes.append(copy)
    inits = list(pool.initializer)
    for tensor in backbone.initializer:
        copy = onnx.TensorProto()
        copy.CopyFrom(tensor)
        copy.name = renamed(tensor.name)
        inits.append(copy)
    inits.append(const("zero", np.zeros((1,), dtype=np.float32)))
    nodes += [
        helper.make_node("Mul", ["backbone_output0", "zero"], ["nothing"]),
        helper.make_node("Add", ["pool_rows", "nothing"], ["output0"]),
    ]
    return helper.make_graph(
        nodes, "pool_heavy", [images_input()],
        [helper.make_tensor_value_info("output0", TensorProto.FLOAT, [1, 300, 6])], inits)


def main():
    folder = pathlib.Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    save(folder, "probe", probe_graph())
    save(folder, "pool", pool_graph())
    save(folder, "backbone", backbone_graph())
    save(folder, "pool_heavy", heavy_pool_graph())
    save(folder, "input_640", pool_graph(size=640))
    save(folder, "output_7", pool_graph(out_cols=7))
    save(folder, "no_output0", pool_graph(out_name="detections"))


if __name__ == "__main__":
    main()
