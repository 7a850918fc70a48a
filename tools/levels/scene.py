"""Scene entries (objects, components, prefab instances) and the writer of scene files."""
import json
import os

from geometry import r3


def obj(name, pos=None, rot=None, comps=None, children=None, shown=True, tag=""):
    o = {"name": name}
    if tag:
        o["tag"] = tag
    if not shown:
        o["shown"] = False
    if pos is not None and any(abs(x) > 1e-9 for x in pos):
        o["position"] = r3(pos)
    if rot is not None and any(abs(x) > 1e-9 for x in rot):
        o["rotation"] = r3(rot)
    if comps:
        o["components"] = comps
    if children:
        o["children"] = children
    return o


def model(shape, size, colour=None, offset=None, opacity=None, material=None, shadow=None):
    m = {"type": "Model", "shape": shape, "size": r3(size)}
    if offset is not None and any(abs(x) > 1e-9 for x in offset):
        m["offset"] = r3(offset)
    if material:
        m["material"] = material
    elif colour:
        m["colour"] = colour
    if opacity is not None:
        m["opacity"] = opacity
    if shadow is not None:
        m["shadow"] = shadow
    return m


def boxc(size, center=None, trigger=False):
    c = {"type": "CollisionBox", "size": r3(size)}
    if center is not None and any(abs(x) > 1e-9 for x in center):
        c["center"] = r3(center)
    if trigger:
        c["trigger"] = True
    return c


def inst(name, prefab, pos=None, rot=None, overrides=None, shown=None, children=None, tag=None):
    o = {"name": name, "prefab": prefab}
    if pos is not None:
        o["position"] = r3(pos)
    if rot is not None:
        o["rotation"] = r3(rot)
    if shown is not None:
        o["shown"] = shown
    if tag is not None:
        o["tag"] = tag
    if overrides:
        o["overrides"] = overrides
    if children:
        o["children"] = children
    return o


def waypoints(points, prefix="P"):
    return [obj(prefix + str(i), p) for i, p in enumerate(points)]


def dump_entry(o, indent, out):
    """One object a line, children nested below, as the game's scene files are written."""
    pad = " " * indent
    kids = o.get("children")
    head = {k: v for k, v in o.items() if k != "children"}
    text = json.dumps(head, separators=(", ", ": "))
    if not kids:
        out.append(pad + text)
        return
    out.append(pad + text[:-1] + ', "children": [')
    for i, k in enumerate(kids):
        dump_entry(k, indent + 2, out)
        if i + 1 < len(kids):
            out[-1] += ","
    out.append(pad + "]}")


def write_scene(out_dir, rel, root):
    """Writes `root` as the scene file `rel` under `out_dir`."""
    path = os.path.join(out_dir, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    out = ['{"objects": [']
    dump_entry(root, 2, out)
    out.append("]}")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")
