"""The PP-OCRv4 line recogniser as a trainable PyTorch module, and back.

The module is a small interpreter of the package's ONNX graph: every float
constant of more than one element becomes a parameter (batch-norm running
statistics stay fixed buffers, so that the exported graph keeps its
inference form), and the nodes run in graph order. Going back to ONNX means
writing the trained values into the same graph, so the tool's own
convert_models.py rewrites the result exactly as it rewrites the original.

The class layout follows the tool's TextRecogniser: class 0 is the CTC
blank, classes 1..N the lines of the character list, class N+1 the blank
character " ".
"""
import copy

import numpy as np
import onnx
import torch
import torch.nn.functional as F
from onnx import helper, numpy_helper

CLASSIFIER_WEIGHT = "linear_85.w_0"
CLASSIFIER_BIAS = "linear_85.b_0"


def read_keys(path):
    with open(path, encoding="utf-8") as f:
        keys = f.read().split("\n")
    # The tool reads lines with getline: a final newline adds no key.
    if keys and keys[-1] == "":
        keys.pop()
    return [k.rstrip("\r") for k in keys]


def classes_of(keys):
    """Character -> class index in the tool's layout."""
    index = {}
    for i, k in enumerate(keys):
        index.setdefault(k, i + 1)
    index[" "] = len(keys) + 1
    return index


def _attrs(node):
    return {a.name: helper.get_attribute_value(a) for a in node.attribute}


def _key(name):
    return name.replace(".", "__")


class OnnxRecogniser(torch.nn.Module):
    def __init__(self, model_path, old_keys=None, new_keys=None, init_seed=0):
        super().__init__()
        self.model = onnx.load(model_path)
        graph = self.model.graph
        self.input_name = graph.input[0].name
        out = graph.output[0].name
        self.nodes = [n for n in graph.node if n.op_type != "Constant"]
        final = [n for n in self.nodes if out in n.output][0]
        if final.op_type != "Softmax":
            raise ValueError("the recogniser's graph does not end in a softmax")
        # Training wants the logits; the softmax is applied where needed.
        self.nodes.remove(final)
        self.logits_name = final.input[0]
        # The frozen share of train.py counts the graph's own nodes.
        self.graph_nodes = list(self.nodes)
        self.nodes = self._fuse_hardswish(graph, self.nodes)
        stats = set()
        for n in self.nodes:
            if n.op_type == "BatchNormalization":
                stats.update(n.input[3:5])
        self.params = torch.nn.ParameterDict()
        self.fixed = {}
        for n in graph.node:
            if n.op_type != "Constant":
                continue
            value = numpy_helper.to_array(n.attribute[0].t)
            name = n.output[0]
            if value.dtype == np.float32 and value.size > 1 and name not in stats:
                self.params[_key(name)] = torch.nn.Parameter(torch.from_numpy(value.copy()))
            else:
                t = torch.from_numpy(np.array(value))
                self.register_buffer("c_" + _key(name), t, persistent=True)
                self.fixed[name] = "c_" + _key(name)
        if new_keys is not None:
            self._resize_classifier(old_keys, new_keys, init_seed)
        self._prefix = None  # see fold_frozen_prefix

    def _resize_classifier(self, old_keys, new_keys, seed):
        """New classifier rows: a character the old list has keeps its row;
        a new one starts from the mean row with a little noise and a low
        bias, so that it is not predicted before it has been trained."""
        w = self.params[_key(CLASSIFIER_WEIGHT)].detach()
        b = self.params[_key(CLASSIFIER_BIAS)].detach()
        old = classes_of(old_keys)
        n = len(new_keys) + 2
        g = torch.Generator().manual_seed(seed)
        mean_w = w[:, 1:-1].mean(dim=1, keepdim=True)
        nw = mean_w + 0.02 * torch.randn(w.shape[0], n, generator=g)
        nb = torch.full((n,), float(b[1:-1].min()))
        nw[:, 0], nb[0] = w[:, 0], b[0]
        copied = 0
        for i, k in enumerate(new_keys):
            if k in old:
                nw[:, i + 1], nb[i + 1] = w[:, old[k]], b[old[k]]
                copied += 1
        nw[:, -1], nb[-1] = w[:, -1], b[-1]
        self.params[_key(CLASSIFIER_WEIGHT)] = torch.nn.Parameter(nw.contiguous())
        self.params[_key(CLASSIFIER_BIAS)] = torch.nn.Parameter(nb.contiguous())
        self.copied_rows = copied

    def keep_classes(self, indices):
        """Drops every class but the CTC blank, the keys at `indices` (in
        the key list, 0-based) and the trailing blank character."""
        rows = [0] + [i + 1 for i in indices] + [self.params[_key(CLASSIFIER_BIAS)].shape[0] - 1]
        w = self.params[_key(CLASSIFIER_WEIGHT)].detach()
        b = self.params[_key(CLASSIFIER_BIAS)].detach()
        self.params[_key(CLASSIFIER_WEIGHT)] = torch.nn.Parameter(w[:, rows].contiguous())
        self.params[_key(CLASSIFIER_BIAS)] = torch.nn.Parameter(b[rows].contiguous())

    @staticmethod
    def _fuse_hardswish(graph, nodes):
        """x * clip(x + 3, 0, 6) / 6, four nodes in the graph, as one: the
        element-wise steps and their saved tensors were a third of a
        training step on one thread."""
        scalars = {}
        for n in graph.node:
            if n.op_type == "Constant":
                v = numpy_helper.to_array(n.attribute[0].t)
                if v.size == 1:
                    scalars[n.output[0]] = float(v.reshape(-1)[0])
        producer = {o: n for n in nodes for o in n.output}
        users = {}
        for n in nodes:
            for i in n.input:
                users[i] = users.get(i, 0) + 1
        drop, replace = set(), {}
        for div in nodes:
            if div.op_type != "Div" or scalars.get(div.input[1]) != 6.0:
                continue
            mul = producer.get(div.input[0])
            if mul is None or mul.op_type != "Mul":
                continue
            for x_name, clip_name in (mul.input, reversed(mul.input)):
                clip = producer.get(clip_name)
                if clip is None or clip.op_type != "Clip" or _attrs(clip) != {"min": 0.0,
                                                                              "max": 6.0}:
                    continue
                add = producer.get(clip.input[0])
                if (add is None or add.op_type != "Add" or add.input[0] != x_name
                        or scalars.get(add.input[1]) != 3.0):
                    continue
                if users[mul.output[0]] != 1 or users[clip.output[0]] != 1 or \
                        users[add.output[0]] != 1:
                    continue
                drop.update(id(n) for n in (mul, clip, add))
                replace[id(div)] = helper.make_node("HardSwish", [x_name], list(div.output))
                break
        return [replace.get(id(n), n) for n in nodes if id(n) not in drop]

    def weights_of_first_nodes(self, share):
        """Parameter keys used only by the first `share` of the nodes."""
        cut = int(len(self.graph_nodes) * share)
        early = {_key(i) for n in self.graph_nodes[:cut] for i in n.input}
        late = {_key(i) for n in self.graph_nodes[cut:] for i in n.input}
        return sorted(k for k in self.params.keys() if k in early and k not in late)

    def fold_frozen_prefix(self):
        """Runs the first nodes, as far as they use only weights that are not
        trained, as a chain of convolutions with the scalar and batch-norm
        affines folded in and the activations done in place, without
        autograd. The graph's stem runs at full resolution with four
        element-wise nodes per convolution; on one thread those were most
        of the frozen part's time. The folded weights are a copy: forward
        folds again when the weights were loaded or changed since, and
        falls back to the interpreter when one of them is trained again."""
        users = {}
        for n in self.nodes:
            for i in n.input:
                users[i] = users.get(i, 0) + 1

        def constant(name):
            k = _key(name)
            if name in self.fixed:
                return getattr(self, self.fixed[name])
            if k in self.params and not self.params[k].requires_grad:
                return self.params[k]
            return None

        current, cut, used = self.input_name, 0, []
        for n in self.nodes:
            ins = [i for i in n.input if i]
            if n.op_type not in ("Conv", "BatchNormalization", "Mul", "Add", "HardSwish"):
                break
            if current not in ins or (cut and users.get(current) != 1):
                break
            consts = [constant(i) for i in ins if i != current]
            if any(c is None for c in consts) or ins.count(current) != 1:
                break
            if n.op_type in ("Mul", "Add") and consts[0].numel() != 1:
                break
            used += [_key(i) for i in ins if i != current and _key(i) in self.params]
            current, cut = n.output[0], cut + 1
        if cut < 2:
            self._prefix = None
            return 0
        self._prefix = {"cut": cut, "output": current, "params": sorted(set(used)),
                        "versions": None, "steps": None}
        self._build_prefix()
        return cut

    def _prefix_versions(self):
        return [self.params[k]._version for k in self._prefix["params"]]

    @torch.no_grad()
    def _build_prefix(self):
        """Steps of (weight, bias, stride, pads, dilation, group, then): a
        convolution, then 'hardswish' or a (scale, shift) pair applied in place."""
        steps, pending, after_conv = [], None, False
        current = self.input_name

        def settle():
            nonlocal pending
            if pending is not None:
                steps[-1][-1].append(pending)
            pending = None

        for node in self.nodes[:self._prefix["cut"]]:
            op, a = node.op_type, _attrs(node)
            ins = [self.value(i, {}) if i != current else None for i in node.input if i]
            if op == "Conv":
                w = ins[1].detach().clone()
                b = ins[2].detach().clone() if len(ins) > 2 else torch.zeros(w.shape[0])
                p = a.get("pads", [0, 0, 0, 0])
                if pending is not None and not any(p) and w.shape[2:] == (1, 1):
                    # an affine before a 1x1 convolution without padding folds into it
                    sc, sh = pending
                    sc = sc.reshape(-1) if sc.numel() > 1 else sc.reshape(())
                    sh = sh.reshape(-1) if sh.numel() > 1 else sh.reshape(())
                    if sc.dim() == 0 and sh.dim() == 0:
                        b = b + sh * w.sum(dim=(1, 2, 3))
                        w = w * sc
                        pending = None
                if pending is not None:
                    settle()
                steps.append([w, b, a.get("strides", 1), p, a.get("dilations", 1),
                              a.get("group", 1), []])
                after_conv = True
            elif op == "HardSwish":
                settle()
                steps[-1][-1].append("hardswish")
                after_conv = False
            else:
                if op == "BatchNormalization":
                    _, g, beta, m, v = ins
                    sc = g / torch.sqrt(v + a.get("epsilon", 1e-5))
                    sh = beta - m * sc
                else:
                    c = [i for i in ins if i is not None][0].reshape(())
                    sc, sh = (c, torch.zeros(())) if op == "Mul" else (torch.ones(()), c)
                if after_conv:
                    # right after a convolution: into its weights and bias
                    w, b = steps[-1][0], steps[-1][1]
                    shape = (-1,) + (1,) * (w.dim() - 1)
                    steps[-1][0] = w * sc.reshape(shape) if sc.dim() else w * sc
                    steps[-1][1] = b * sc + sh
                elif pending is None:
                    pending = (sc.clone(), sh.clone())
                else:
                    pending = (pending[0] * sc, pending[1] * sc + sh)
            current = node.output[0]
        settle()
        self._prefix["steps"] = steps
        self._prefix["versions"] = self._prefix_versions()

    @torch.no_grad()
    def _run_prefix(self, x):
        for w, b, stride, p, dilation, group, then in self._prefix["steps"]:
            if p[0] != p[2] or p[1] != p[3]:
                x = F.pad(x, (p[1], p[3], p[0], p[2]))
                p = [0, 0, 0, 0]
            x = F.conv2d(x, w, b, stride, (p[0], p[1]), dilation, group)
            for t in then:
                if t == "hardswish":
                    F.hardswish(x, inplace=True)
                else:
                    sc, sh = t
                    shape = (1, -1, 1, 1)
                    x.mul_(sc.reshape(shape) if sc.dim() else sc)
                    x.add_(sh.reshape(shape) if sh.dim() else sh)
        return x

    def value(self, name, env):
        if name in env:
            return env[name]
        k = _key(name)
        if k in self.params:
            return self.params[k]
        return getattr(self, self.fixed[name])

    def forward(self, x):
        """x: N x 3 x 48 x W in [-1, 1]; returns logits N x T x classes."""
        env, nodes = {self.input_name: x}, self.nodes
        prefix = self._prefix
        if prefix is not None and not any(self.params[k].requires_grad for k in prefix["params"]):
            if prefix["versions"] != self._prefix_versions():
                self._build_prefix()
            env[prefix["output"]] = self._run_prefix(x)
            nodes = self.nodes[prefix["cut"]:]
        for node in nodes:
            ins = [self.value(i, env) if i else None for i in node.input]
            env[node.output[0]] = self._run(node, ins)
        return env[self.logits_name]

    def _run(self, node, ins):
        op, a = node.op_type, _attrs(node)
        if op == "Conv":
            p = a.get("pads", [0, 0, 0, 0])
            x = ins[0]
            if p[0] != p[2] or p[1] != p[3]:
                x = F.pad(x, (p[1], p[3], p[0], p[2]))
                p = [0, 0, 0, 0]
            return F.conv2d(x, ins[1], ins[2] if len(ins) > 2 else None, a.get("strides", 1),
                            (p[0], p[1]), a.get("dilations", 1), a.get("group", 1))
        if op == "BatchNormalization":
            x, s, b, m, v = ins
            shape = (1, -1) + (1,) * (x.dim() - 2)
            scale = s / torch.sqrt(v + a.get("epsilon", 1e-5))
            return x * scale.view(shape) + (b - m * scale).view(shape)
        if op == "Add":
            return ins[0] + ins[1]
        if op == "Sub":
            return ins[0] - ins[1]
        if op == "Mul":
            return ins[0] * ins[1]
        if op == "Div":
            return ins[0] / ins[1]
        if op == "Pow":
            return torch.pow(ins[0], ins[1])
        if op == "Sqrt":
            return torch.sqrt(ins[0])
        if op == "MatMul":
            return torch.matmul(ins[0], ins[1])
        if op == "Clip":
            lo = a.get("min", float(ins[1]) if len(ins) > 1 and ins[1] is not None else None)
            hi = a.get("max", float(ins[2]) if len(ins) > 2 and ins[2] is not None else None)
            return torch.clamp(ins[0], lo, hi)
        if op == "Sigmoid":
            return torch.sigmoid(ins[0])
        if op == "HardSigmoid":
            return torch.clamp(a.get("alpha", 0.2) * ins[0] + a.get("beta", 0.5), 0, 1)
        if op == "HardSwish":
            return F.hardswish(ins[0])
        if op == "Relu":
            return torch.relu(ins[0])
        if op == "Softmax":
            axis = a.get("axis", 1)
            if axis not in (-1, ins[0].dim() - 1):
                raise NotImplementedError("Softmax over a middle axis")
            return torch.softmax(ins[0], dim=-1)
        if op == "ReduceMean":
            return ins[0].mean(dim=tuple(a["axes"]), keepdim=bool(a.get("keepdims", 1)))
        if op == "GlobalAveragePool":
            return ins[0].mean(dim=(2, 3), keepdim=True)
        if op == "AveragePool":
            if any(a.get("pads", [0])):
                raise NotImplementedError("padded AveragePool")
            return F.avg_pool2d(ins[0], a["kernel_shape"], a["strides"])
        if op == "Transpose":
            return ins[0].permute(*a["perm"])
        if op == "Squeeze":
            x = ins[0]
            for ax in sorted(a["axes"], reverse=True):
                x = x.squeeze(ax)
            return x
        if op == "Unsqueeze":
            x = ins[0]
            for ax in sorted(a["axes"]):
                x = x.unsqueeze(ax)
            return x
        if op == "Concat":
            return torch.cat([i.reshape(-1) if i.dim() == 0 else i for i in ins], dim=a["axis"])
        if op == "Shape":
            return torch.tensor(ins[0].shape, dtype=torch.int64)
        if op == "Cast":
            to = a["to"]
            dtype = {1: torch.float32, 6: torch.int32, 7: torch.int64}[to]
            return ins[0].to(dtype)
        if op == "Slice":
            x = ins[0]
            starts, ends = a["starts"], a["ends"]
            axes = a.get("axes", list(range(len(starts))))
            index = [slice(None)] * x.dim()
            for s, e, ax in zip(starts, ends, axes):
                index[ax] = slice(s, min(e, 2**62))
            return x[tuple(index)]
        if op == "Reshape":
            x, shape = ins[0], [int(v) for v in ins[1].tolist()]
            shape = [x.shape[i] if v == 0 else v for i, v in enumerate(shape)]
            return x.reshape(shape)
        raise NotImplementedError(op)

    def export_onnx(self, path):
        """Writes the trained values into the package's graph."""
        model = copy.deepcopy(self.model)
        classes = None
        for n in model.graph.node:
            if n.op_type != "Constant":
                continue
            k = _key(n.output[0])
            if k in self.params:
                value = self.params[k].detach().cpu().numpy().astype(np.float32)
                n.attribute[0].t.CopyFrom(numpy_helper.from_array(value, n.output[0]))
                if n.output[0] == CLASSIFIER_BIAS:
                    classes = value.shape[0]
        out = model.graph.output[0].type.tensor_type.shape.dim[2]
        out.ClearField("dim_param")
        out.dim_value = classes
        onnx.checker.check_model(model)
        onnx.save(model, path)


def best_path(classes, keys):
    """One line's classes, repeats merged and blanks dropped (the tool's decoding)."""
    s, prev = [], 0
    for c in classes:
        if c != 0 and c != prev:
            s.append(" " if c == len(keys) + 1 else keys[c - 1])
        prev = c
    return "".join(s)


def greedy_decode(logits, keys):
    """Best path of each line of a batch."""
    return [best_path(row, keys) for row in logits.argmax(dim=-1).tolist()]


INPUT_HEIGHT = 48
INPUT_WIDTH = 320


def to_input(grey):
    """A line crop (dark on white, uint8) as the tool feeds it to the
    recogniser: 48 px high, as wide as its aspect gives up to 320 (squeezed
    beyond), scaled to [-1, 1] and padded with zeros on the right."""
    import cv2
    h, w = grey.shape
    width = int(min(max(np.ceil(INPUT_HEIGHT * w / h), 1), INPUT_WIDTH))
    resized = cv2.resize(grey, (width, INPUT_HEIGHT), interpolation=cv2.INTER_AREA)
    out = np.zeros((3, INPUT_HEIGHT, INPUT_WIDTH), np.float32)
    out[:, :, :width] = resized.astype(np.float32) / 127.5 - 1.0
    return out
