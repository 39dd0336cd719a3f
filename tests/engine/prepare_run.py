"""Test helper: makes a run's input_settings.yaml from a delivered template, as run preparation does.

    prepare_run.py TEMPLATE CATALOGUE_JSON RUN_DIR CHANGES_JSON OUT

Operations listed under `ops` without an entry under `ops_cfg` get their catalogue defaults, the
placeholder "~/ROZ_projects" is replaced by RUN_DIR, and CHANGES_JSON ({"ops_cfg.OpsZoroz.x": value})
is applied. A change whose parent mapping is missing from the template fails with exit status 3,
as a missing key path fails the real generation.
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
        if name not in doc["ops_cfg"] and name in catalogue:
            doc["ops_cfg"][name] = catalogue[name]
    text = yaml.safe_dump(doc, sort_keys=False).replace("~/ROZ_projects", run_dir)
    doc = yaml.safe_load(text)
    for path, value in json.loads(changes_json).items():
        keys = path.split(".")
        node = doc
        for key in keys[:-1]:
            if not isinstance(node, dict) or key not in node:
                print(f"missing key path {path}", file=sys.stderr)
                return 3
            node = node[key]
        if not isinstance(node, dict):
            print(f"missing key path {path}", file=sys.stderr)
            return 3
        node[keys[-1]] = value
    with open(out, "w", encoding="utf-8") as f:
        yaml.safe_dump(doc, f, sort_keys=False)
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:6]))
