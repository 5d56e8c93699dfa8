#!/usr/bin/env python3
"""Writes small graphs of depthwise 5x5 convolutions, as PP-OCR has them,
and the same graphs after convert_models.py's split, for tst_modelrewrite.

  dw5-sSTRIDE.onnx        Conv 5x5 (group = channels, pads 2, bias), input
                          1x6xHxW of unknown H and W, then Relu
  dw5-sSTRIDE-split.onnx  the same after split_depthwise_5x5

usage: make_split_models.py CONVERT_MODELS.py OUTDIR
"""
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

# The converter the build runs, imported from where the build found it.
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(sys.argv[1])))
import convert_models as convert  # noqa: E402
out_dir = sys.argv[2]
os.makedirs(out_dir, exist_ok=True)

rng = np.random.default_rng(5)
channels = 6
for sh, sw in ((1, 1), (2, 1), (2, 2)):
    w = rng.standard_normal((channels, 1, 5, 5)).astype(np.float32)
    b = rng.standard_normal(channels).astype(np.float32)
    x = helper.make_tensor_value_info("x", TensorProto.FLOAT, [1, channels, "h", "w"])
    y = helper.make_tensor_value_info("y", TensorProto.FLOAT, [1, channels, "oh", "ow"])
    # The Relu after it stands for the activation each of them has.
    nodes = [
        helper.make_node("Conv", ["x", "w", "b"], ["c"], name="dw", group=channels,
                         kernel_shape=[5, 5], pads=[2, 2, 2, 2], strides=[sh, sw]),
        helper.make_node("Relu", ["c"], ["y"], name="act"),
    ]
    graph = helper.make_graph(nodes, "dw5", [x], [y], [
        numpy_helper.from_array(w, "w"), numpy_helper.from_array(b, "b")])
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 11)])
    name = f"dw5-s{sh}{sw}"
    onnx.save(model, os.path.join(out_dir, name + ".onnx"))
    if convert.split_depthwise_5x5(model.graph) != 1:
        sys.exit(f"{name}: the convolution was not split")
    onnx.save(model, os.path.join(out_dir, name + "-split.onnx"))
