"""Test helper: makes a run's input_settings.yaml from a delivered template, as run preparation does.

    prepare_run.py TEMPLATE CATALOGUE_JSON RUN_DIR CHANGES_JSON OUT

Operations listed under `ops` without an entry under `ops_cfg` get their catalogue defaults, the
placeholder "~/ROZ_projects" is replaced by RUN_DIR, and CHANGES_JSON ({"ops_cfg.OpsZoroz.x": value})
is applied. An operation that has neither an entry nor catalogue defaults fails with exit status 4.
A change to a key path that the template does not hold fails with exit status 3, as a
missing key path fails the real generation; a path written "+ops.X" adds a key instead.
"""

import json
import sys

import yaml


def main(template, catalogue_path, run_dir, changes_json, out):
    with open(template, encoding="utf-8") as f:
        doc = yaml.safe_load(f)
    with open(catalogue_path, encoding="utf-8") as f:
        catalogue = json.load(f)["operations"]
    doc.setdefault("ops_cfg", {})
    for name in doc["ops"]:
        if name not in doc["ops_cfg"]:
            if name not in catalogue:
                print(f"Ops {name} not found in settings class mapping.", file=sys.stderr)
                return 4
            doc["ops_cfg"][name] = catalogue[name]
    text = yaml.safe_dump(doc, sort_keys=False).replace("~/ROZ_projects", run_dir)
    doc = yaml.safe_load(text)
    for path, value in json.loads(changes_json).items():
        adding = path.startswith("+")
        path = path.lstrip("+")
        keys = path.split(".")
        node = doc
        for key in keys[:-1]:
            if not isinstance(node, dict) or key not in node:
                print(f"missing key path {path}", file=sys.stderr)
                return 3
            node = node[key]
        if not isinstance(node, dict) or (keys[-1] not in node and not adding):
            print(f"missing key path {path}", file=sys.stderr)
            return 3
        node[keys[-1]] = value
    with open(out, "w", encoding="utf-8") as f:
        yaml.safe_dump(doc, f, sort_keys=False)
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:6]))
