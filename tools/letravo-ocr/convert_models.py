#!/usr/bin/env python3
"""Rewrites the PP-OCR ONNX graphs so that OpenCV 4.6's DNN importer loads them.

Every edit is numerically neutral: the same weights, the same arithmetic, only
written in forms the importer knows or runs faster; one (det's HardSwish) is the
same function rounded otherwise, within 3e-5 of a text probability (an operator
of opset 14 in a graph of opset 11: OpenCV's importer takes it), and the split
5x5 convolutions add the same products in another order.

  det: Clip with min/max given as inputs (opset 11) -> Clip with attributes;
       hard-swish written out as x * Clip(x + 3, 0, 6) / 6 -> one HardSwish,
       which OpenCV computes in place: each written-out one kept two more
       tensors of the first layers' size (31 MiB each at 1216 x 832) alive,
       and the network's buffers came to 227 MiB instead of 185.
       Each depthwise 5x5 Conv -> Pad, four depthwise 3x3 Convs, their
       outputs Sliced to the blocks' offsets and summed (see rec). The input
       declared 1x3x832x1216, not of unknown size, so that the
       importer makes the channel attentions' products Scale layers instead
       of slow broadcasting Eltwise ones; OpenCV still runs it at any size,
       with the same output as the graph of unknown size.
  cls: input fixed to 1x3x48x192; Shape->Cast->Slice->Concat chains feeding
       Reshape folded into constant shapes. Its depthwise 5x5 Convs stay
       whole: it runs on all of OpenCV's threads, and on two the split one
       was slower (3.4 -> 3.6 ms a forward; 3.1 -> 1.9 on one).
  rec: input fixed to 1x3x48xW; the same folding; the [C]-shaped constants
       of Mul/Add on [1,T,C] tensors (layer-norm scale and shift, MatMul
       biases) stored broadcast to [1,T,C], which the importer fails to
       broadcast at run time. Each depthwise 5x5 Conv written as four 3x3
       ones: OpenCV 4.6 vectorises only depthwise 3x3 with padding 1 and
       runs 5x5 about 25 times slower than 3x3; split, the recogniser's
       forward takes 27 ms instead of 38 (one thread, 1x3x48x320) and the
       detector's 198 ms instead of 226 (one thread, 640x480 to 1216x832),
       within 8e-5 of the unsplit output (the sums run in another order).
       The split's ten small layers cost more on several threads: the
       recogniser takes 36 ms instead of 34 on two. It pays because the
       tool's recogniser lanes run on one thread each on two cores.

usage: convert_models.py det|cls|rec SOURCE.onnx TARGET.onnx [WIDTH]
"""
import sys

try:
    import numpy as np
    import onnx
    from onnx import helper, numpy_helper, shape_inference
except ImportError as e:
    sys.exit(f"convert_models.py: {e}; install Debian's python3-onnx and python3-numpy")


def constants(graph):
    known = {i.name: numpy_helper.to_array(i) for i in graph.initializer}
    for node in graph.node:
        if node.op_type == "Constant":
            known[node.output[0]] = numpy_helper.to_array(node.attribute[0].t)
    return known


def attrs(node):
    return {a.name: helper.get_attribute_value(a) for a in node.attribute}


def clip_inputs_to_attributes(graph):
    known = constants(graph)
    changed = 0
    for node in graph.node:
        if node.op_type != "Clip" or len(node.input) < 2:
            continue
        values = {}
        for name, slot in (("min", 1), ("max", 2)):
            if len(node.input) > slot and node.input[slot]:
                values[name] = float(np.asarray(known[node.input[slot]]).reshape(-1)[0])
        del node.input[1:]
        for name, value in values.items():
            node.attribute.append(helper.make_attribute(name, value))
        changed += 1
    return changed


def scalar_constant(known, name, value):
    v = known.get(name)
    return v is not None and np.asarray(v).size == 1 and \
        abs(float(np.asarray(v).reshape(-1)[0]) - value) < 1e-9


def fuse_hard_swish(graph):
    known = constants(graph)
    consumers = {}
    for node in graph.node:
        for name in node.input:
            consumers.setdefault(name, []).append(node)

    def only_consumer(node, op_type):
        users = consumers.get(node.output[0], [])
        return users[0] if len(users) == 1 and users[0].op_type == op_type else None

    dropped = set()
    fused = 0
    for add in graph.node:
        if add.op_type != "Add" or len(add.input) != 2:
            continue
        x = next((add.input[1 - k] for k in (0, 1) if scalar_constant(known, add.input[k], 3.0)),
                 None)
        clip = only_consumer(add, "Clip") if x else None
        if not clip or attrs(clip).get("min") != 0.0 or attrs(clip).get("max") != 6.0:
            continue
        mul = only_consumer(clip, "Mul")
        if not mul or x not in mul.input:
            continue
        div = only_consumer(mul, "Div")
        if not div or not scalar_constant(known, div.input[1], 6.0):
            continue
        dropped.update(id(n) for n in (add, clip, mul))
        div.op_type = "HardSwish"
        del div.input[:]
        div.input.append(x)
        del div.attribute[:]
        fused += 1
    keep = [n for n in graph.node if id(n) not in dropped]
    del graph.node[:]
    graph.node.extend(keep)
    prune(graph)
    return fused


def split_depthwise_5x5(graph):
    """Writes each depthwise 5x5 Conv (stride 1 or 2) as four depthwise 3x3
    ones on the padded input, each reading one 3x3 block of the kernel (zero
    where blocks overlap), cut to its offset and summed; the bias goes on one.
    OpenCV 4.6 has a vector path for depthwise 3x3 with padding 1 only and
    runs any other kernel scalar: the four together take about a third of
    the time of the one."""
    known = constants(graph)
    split = 0
    new_nodes = []
    for conv in graph.node:
        a = attrs(conv)
        w = known.get(conv.input[1]) if conv.op_type == "Conv" and len(conv.input) > 1 else None
        strides = list(a.get("strides", [1, 1]))
        if w is None or w.ndim != 4 or w.shape[1] != 1 or w.shape[2:] != (5, 5) \
                or a.get("group", 1) != w.shape[0] or list(a.get("pads", [])) != [2, 2, 2, 2] \
                or any(d != 1 for d in a.get("dilations", [1, 1])) \
                or any(s not in (1, 2) for s in strides):
            new_nodes.append(conv)
            continue
        base = conv.name + ".split"
        x, y = conv.input[0], conv.output[0]

        def const(name, value):
            graph.initializer.append(numpy_helper.from_array(value, base + name))
            return base + name

        # A 3x3 output at index i reads padded rows s*i-1..s*i+1 and the 5x5
        # one s*i-1..s*i+3, so the block at row offset r is the 3x3 output
        # shifted by r/s. Padded by s+1 at the end (not 1), the 3x3 output
        # has (s+2)/s rows more than the 5x5 one whatever the size, so every
        # cut ends at a negative index: OpenCV's importer, which does not know
        # the detector's size, then sees one shape in the four and sums them
        # (with a positive end in some it takes the Sum for a broadcast).
        padded = base + ".padded"
        pads = [0, 0, 1, 1, 0, 0, strides[0] + 1, strides[1] + 1]
        new_nodes.append(helper.make_node(
            "Pad", [x, const(".pads", np.array(pads, np.int64))], [padded],
            mode="constant", name=padded))
        parts = []
        axes = const(".axes", np.array([2, 3], np.int64))
        for r in (0, 2):
            for c in (0, 2):
                k = np.zeros(w.shape[:2] + (3, 3), np.float32)
                r0, c0 = r // 2, c // 2
                k[:, :, r0:, c0:] = w[:, :, r + r0:r + 3, c + c0:c + 3]
                tag = f".{r}{c}"
                inputs = [padded, const(tag + ".w", k)]
                if r == 0 and c == 0 and len(conv.input) > 2:
                    inputs.append(conv.input[2])
                out = base + tag
                new_nodes.append(helper.make_node(
                    "Conv", inputs, [out], name=out, group=int(a["group"]),
                    kernel_shape=[3, 3], pads=[1, 1, 1, 1], strides=strides))
                spare = [(s + 2) // s for s in strides]
                starts = [r // strides[0], c // strides[1]]
                ends = [starts[0] - spare[0], starts[1] - spare[1]]
                cut = out + ".cut"
                new_nodes.append(helper.make_node(
                    "Slice", [out, const(tag + ".starts", np.array(starts, np.int64)),
                              const(tag + ".ends", np.array(ends, np.int64)), axes], [cut],
                    name=cut))
                parts.append(cut)
        new_nodes.append(helper.make_node("Sum", parts, [y], name=base + ".sum"))
        split += 1
    del graph.node[:]
    graph.node.extend(new_nodes)
    prune(graph)
    return split


def fix_input(model, dims):
    dim = model.graph.input[0].type.tensor_type.shape.dim
    for d, v in zip(dim, dims):
        d.ClearField("dim_param")
        d.dim_value = v


def static_shapes(model):
    inferred = shape_inference.infer_shapes(model)
    shapes = {}
    for vi in list(inferred.graph.value_info) + list(inferred.graph.input) + list(
            inferred.graph.output):
        dims = vi.type.tensor_type.shape.dim
        if dims and all(d.HasField("dim_value") for d in dims):
            shapes[vi.name] = [d.dim_value for d in dims]
    return shapes


def evaluate(node, inputs):
    a = attrs(node)
    op = node.op_type
    if op == "Cast":
        return inputs[0].astype(onnx.mapping.TENSOR_TYPE_TO_NP_TYPE[a["to"]])
    if op == "Slice":
        x = inputs[0]
        if len(inputs) > 1:
            starts, ends = inputs[1], inputs[2]
            axes = inputs[3] if len(inputs) > 3 else range(len(starts))
        else:
            starts, ends, axes = a["starts"], a["ends"], a.get("axes", range(len(a["starts"])))
        index = [slice(None)] * x.ndim
        for s, e, ax in zip(starts, ends, axes):
            index[int(ax)] = slice(int(s), int(min(e, 2**62)))
        return x[tuple(index)]
    if op == "Concat":
        return np.concatenate([np.atleast_1d(i) for i in inputs], axis=a["axis"])
    if op == "Unsqueeze":
        x = inputs[0]
        for ax in sorted(a["axes"]):
            x = np.expand_dims(x, ax)
        return x
    if op == "Squeeze":
        return np.squeeze(inputs[0], axis=tuple(a["axes"]))
    if op == "Gather":
        return np.take(inputs[0], inputs[1], axis=a.get("axis", 0))
    return None


def fold_shape_chains(model):
    """Replaces Shape nodes by constants and folds the small integer
    arithmetic hanging off them, so that Reshape receives a constant shape."""
    graph = model.graph
    known = constants(graph)
    folded = 0
    progress = True
    while progress:
        # A folded Reshape makes the shapes after it static, so infer again.
        shapes = static_shapes(model)
        progress = False
        keep = []
        for node in graph.node:
            value = None
            if node.op_type == "Shape" and node.input[0] in shapes:
                value = np.array(shapes[node.input[0]], dtype=np.int64)
            elif node.op_type in ("Cast", "Slice", "Concat", "Unsqueeze", "Squeeze", "Gather") \
                    and all(i in known for i in node.input if i):
                value = evaluate(node, [known[i] for i in node.input if i])
            if value is None:
                keep.append(node)
                continue
            known[node.output[0]] = value
            graph.initializer.append(numpy_helper.from_array(value, node.output[0]))
            folded += 1
            progress = True
        del graph.node[:]
        graph.node.extend(keep)
    prune(graph)
    return folded


def prune(graph):
    """Drops nodes and initializers that no longer feed the output."""
    needed = {o.name for o in graph.output}
    keep = []
    for node in reversed(graph.node):
        if any(o in needed for o in node.output):
            keep.append(node)
            needed.update(i for i in node.input if i)
    del graph.node[:]
    graph.node.extend(reversed(keep))
    inits = [i for i in graph.initializer if i.name in needed]
    del graph.initializer[:]
    graph.initializer.extend(inits)


def broadcast_vector_constants(model):
    """Stores the [C]-shaped constants of Mul/Add/Sub/Div on [1,T,C] tensors
    (the scale and shift after each layer norm, the bias after each MatMul)
    broadcast to [1,T,C]: OpenCV 4.6 fails to broadcast them at run time."""
    graph = model.graph
    shapes = static_shapes(model)
    known = constants(graph)
    changed = 0
    for node in graph.node:
        if node.op_type not in ("Mul", "Add", "Sub", "Div"):
            continue
        for slot, name in enumerate(node.input):
            value = np.asarray(known.get(name)) if name in known else None
            if value is None or value.ndim != 1 or value.size == 1:
                continue
            shape = shapes.get(node.input[1 - slot])
            if not shape or len(shape) != 3:
                continue
            full = np.broadcast_to(value, shape).astype(value.dtype).copy()
            new_name = name + ".broadcast." + node.name
            graph.initializer.append(numpy_helper.from_array(full, new_name))
            node.input[slot] = new_name
            changed += 1
    prune(graph)
    return changed


def main():
    kind, source, target = sys.argv[1:4]
    model = onnx.load(source)
    if kind == "det":
        n = clip_inputs_to_attributes(model.graph)
        print(f"det: {n} Clip nodes rewritten, {fuse_hard_swish(model.graph)} hard-swishes fused,"
              f" {split_depthwise_5x5(model.graph)} depthwise 5x5 Conv split")
        # OpenCV's importer picks layers by the shapes it works out at
        # import. With the size unknown it takes the channel attentions'
        # [1,C,1,1] factors for tensors of their input's shape and makes each
        # product an Eltwise layer, which broadcasts slowly (the largest was
        # 21 of 376 ms a forward); with a size it makes them Scale layers (1
        # ms). Every shape is worked out again from the input at run time,
        # so the net still takes any size, as the tool's tiles need.
        fix_input(model, [1, 3, 832, 1216])
    elif kind == "cls":
        clip_inputs_to_attributes(model.graph)
        fix_input(model, [1, 3, 48, 192])
        print(f"cls: {fold_shape_chains(model)} nodes folded")
    elif kind == "rec":
        width = int(sys.argv[4]) if len(sys.argv) > 4 else 320
        clip_inputs_to_attributes(model.graph)
        fix_input(model, [1, 3, 48, width])
        print(f"rec: {fold_shape_chains(model)} nodes folded,"
              f" {broadcast_vector_constants(model)} vector constants broadcast,"
              f" {split_depthwise_5x5(model.graph)} depthwise 5x5 Conv split")
    else:
        sys.exit(f"unknown model kind {kind}")
    onnx.save(model, target)


if __name__ == "__main__":
    main()
