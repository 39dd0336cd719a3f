"""The engine settings file and the settings of one operation.

A settings file names the operations switched on (`ops`) and their settings (`ops_cfg`); an operation's
settings are the defaults of its zoroz_settings class with the file's values merged over them.
"""

from pathlib import Path

import yaml

import zoroz_settings

from zoroz_base.common import files

# Run preparation replaces this in every path; a path still holding it was never prepared.
PLACEHOLDER = "~/ROZ_projects"

MAX_SETTINGS_BYTES = 16 * 1024 * 1024


class OperationError(RuntimeError):
    """An operation's failure, with the code of its error table that says why ("" for the default)."""

    def __init__(self, message, code=""):
        super().__init__(message)
        self.code = code


def load_settings(settings_path):
    """The (ops, ops_cfg) mappings of an engine settings file; ValueError when it is not one."""
    doc = yaml.safe_load(files.read_regular(settings_path, MAX_SETTINGS_BYTES).decode("utf-8"))
    if not isinstance(doc, dict) or not isinstance(doc.get("ops"), dict):
        raise ValueError(f"{settings_path}: an engine settings file needs an 'ops' mapping")
    ops_cfg = doc.get("ops_cfg") or {}
    if not isinstance(ops_cfg, dict):
        raise ValueError(f"{settings_path}: 'ops_cfg' must be a mapping")
    for name, on in doc["ops"].items():
        if not isinstance(on, bool):
            raise ValueError(f"{settings_path}: ops.{name} must be true or false, not {on!r}")
    return doc["ops"], ops_cfg


class Context:
    """What the operations of one pipeline call share: the settings file and a progress callback."""

    def __init__(self, settings_path, ops_cfg):
        self.settings_path = Path(settings_path)
        self.ops_cfg = ops_cfg
        self.progress = lambda percent: None

    def config(self, op):
        cls = zoroz_settings.settings_classes().get(op)
        base = cls.construct().to_dict() if cls else {}
        given = self.ops_cfg.get(op) or {}
        if not isinstance(given, dict):
            raise OperationError(f"ops_cfg.{op} must be a mapping")
        return zoroz_settings._merge(base, given)


def get_setting(cfg, *keys):
    value = cfg
    for key in keys:
        if not isinstance(value, dict) or key not in value:
            raise OperationError("missing setting " + ".".join(keys))
        value = value[key]
    return value


def path_of(cfg, *keys, optional=False):
    value = get_setting(cfg, *keys)
    if value is None and optional:
        return None
    if not isinstance(value, str) or not value:
        raise OperationError(f"setting {'.'.join(keys)} must be a path, not {value!r}")
    if PLACEHOLDER in value:
        raise OperationError(f"setting {'.'.join(keys)} still holds the run-folder placeholder: {value}")
    path = Path(value)
    if not path.is_absolute():
        raise OperationError(f"setting {'.'.join(keys)} must be an absolute path: {value}")
    return path


def as_number(value, name):
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise OperationError(f"setting {name} must be a number, not {value!r}")
    return float(value)


def int_setting(cfg, key, minimum):
    value = get_setting(cfg, key)
    if isinstance(value, bool) or not isinstance(value, int) or value < minimum:
        raise OperationError(f"setting {key} must be an integer >= {minimum}, not {value!r}")
    return value
