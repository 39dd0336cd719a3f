#!/usr/bin/env python3
"""Hosts the separately installed processing engine for the application.

    engine_host.py run --take-type TYPE --run-dir DIR --settings FILE --msg-fd N
                       [--error-tables FILE] [--log-settings FILE]
    engine_host.py catalogue [--out FILE]

`run` sets up the engine's logging in the run's "log" folder, imports the engine, runs its pipeline on
the settings file and writes every progress report as one JSON object per line to the inherited file
descriptor N. `catalogue` writes the engine's settings catalogue (operation name -> default
parameters) as JSON. The full protocol is in engine/README.md.

Runs with the engine's own Python; needs nothing from the application but this file, the error
tables file and the log settings.
"""

import argparse
import copy
import enum
import fcntl
import json
import logging
import logging.config
import os
import site
import stat
import sys
import tempfile
from pathlib import Path

DEFAULT_INSTALL_ROOT = "/usr/local/vornia/"
SITE_PACKAGES = "python/lib/python3.10/site-packages"
UNKNOWN_ERROR_CODE = "VN_060_999_0999"
IMPORT_FAILURE = "Failed to import the mocap engine package. Please install or update the rirov-oriroro "
# Their defaults need values known only at run time, so the engine builds them without validation.
NO_VALIDATION_OPS = ("OpsPrepKalmanData", "OpsKalman", "OpsKalmanV2", "OpsPrepKalmanV2")

EXIT_FINISHED = 0  # the last final report was FINISHED
EXIT_FAILED = 1    # a FAILED report was sent (by the engine or by this launcher)
EXIT_USAGE = 2     # bad command line or unusable descriptor; nothing was sent
EXIT_CHANNEL_LOST = 3  # the reader closed the pipe

HERE = Path(__file__).resolve().parent
log = logging.getLogger("engine_host")


# --- message channel -----------------------------------------------------------------------------

class ChannelLost(BaseException):
    """The application closed its end of the pipe. A BaseException, so the engine's own generic
    handlers do not swallow it and the run stops."""


class Channel:
    def __init__(self, fd):
        self.fd = fd
        self.lost = False
        self.final_state = None

    def send(self, message):
        if self.lost:
            raise ChannelLost()
        data = (json.dumps(message, ensure_ascii=False) + "\n").encode("utf-8")
        try:
            while data:
                data = data[os.write(self.fd, data):]
        except OSError as e:  # EPIPE and friends: nobody reads any more
            self.lost = True
            log.error("message channel closed: %s", e)
            raise ChannelLost() from e
        if message["pipeline_state"] in ("FINISHED", "FAILED"):
            self.final_state = message["pipeline_state"]
        log.info("engine progress message: %s", json.dumps(message, ensure_ascii=False))


def failure(text, op="FAILED", code=UNKNOWN_ERROR_CODE):
    return {"cur_ops": op, "cur_ops_message": text, "pipeline_state": "FAILED", "error_code": code}


def open_channel(fd):
    try:
        mode = os.fstat(fd).st_mode
        access = fcntl.fcntl(fd, fcntl.F_GETFL) & os.O_ACCMODE
    except OSError as e:
        raise ValueError(f"--msg-fd {fd} is not an open descriptor: {e}") from e
    if access not in (os.O_WRONLY, os.O_RDWR):
        raise ValueError(f"--msg-fd {fd} is not open for writing")
    if stat.S_ISDIR(mode):
        raise ValueError(f"--msg-fd {fd} is a folder")
    # Programs the engine starts must not inherit the pipe: one that outlives the run would keep the
    # application's reader from ever seeing the end of the stream.
    os.set_inheritable(fd, False)
    return Channel(fd)


# --- operation error tables ----------------------------------------------------------------------

class ErrorTables:
    """Operation name -> (default error code, engine error text), from the file the error library
    generates, so that the tables have a single source."""

    def __init__(self, path):
        with open(path, "r", encoding="utf-8") as f:
            doc = json.load(f)
        tables = doc.get("tables") if isinstance(doc, dict) else None
        unknown = doc.get("unknown") if isinstance(doc, dict) else None
        if not isinstance(tables, dict) or not isinstance(unknown, str) or unknown not in tables:
            raise ValueError("expected {\"tables\": {...}, \"unknown\": <name of a table>}")
        self.entries = {}
        self.codes = {}
        for name, table in tables.items():
            try:
                code = table["default"]["code"]
                text = table["engine_error_text"]
            except (KeyError, TypeError):
                raise ValueError(f"table {name} lacks default.code or engine_error_text") from None
            if not isinstance(code, str) or not isinstance(text, str):
                raise ValueError(f"table {name}: default.code and engine_error_text must be texts")
            self.entries[name] = (code, text)
            self.codes[name] = {}
            for entry in table.get("entries") or []:
                if isinstance(entry, dict) and isinstance(entry.get("code"), str) \
                        and isinstance(entry.get("message"), str):
                    self.codes[name][entry["code"]] = entry_text(entry)
        self.unknown = self.entries[unknown]

    def lookup(self, operation, error_code=""):
        """(code, text) of a failure: the entry the engine named when the current operation's table
        holds it, otherwise the table's default. An operation without a table, or no operation at
        all, gets the unknown-operation table."""
        text = self.codes.get(operation, {}).get(error_code) if error_code else None
        if text is not None:
            return error_code, text
        return self.entries.get(operation, self.unknown)


def entry_text(entry):
    # The same layout as a table's engine_error_text, for one entry.
    suggestions = entry.get("suggestions")
    if not isinstance(suggestions, list):
        suggestions = [] if suggestions is None else [suggestions]
    lines = "".join(f"{s}\n" for s in suggestions)
    return f"\n{entry['code']}\nSuggestions:\n{lines}Message: \n{entry['message']}"


# --- engine progress -----------------------------------------------------------------------------

def as_text(value):
    if value is None:
        return ""
    if isinstance(value, enum.Enum):
        return value.value if isinstance(value.value, str) else value.name
    return str(value)


def make_callback(channel, tables):
    def on_progress(progress):
        state = as_text(getattr(progress, "pipeline_state", None))
        op = as_text(getattr(progress, "cur_ops", None))
        if state == "FINISHED":
            text, code = "", ""
        elif state == "FAILED":
            # An engine may name the entry of the operation's table that says why (an optional
            # `error_code` on the progress object); anything else gets the table's default.
            code, text = tables.lookup(op, as_text(getattr(progress, "error_code", None)))
        else:
            text, code = "Running", ""
        channel.send({"cur_ops": op, "cur_ops_message": text, "pipeline_state": state, "error_code": code})

    return on_progress


# --- set-up --------------------------------------------------------------------------------------

def install_root():
    return Path(os.environ.get("VORN_INSTALL_ROOT") or DEFAULT_INSTALL_ROOT)


def use_engine_site_packages():
    """Outside developer mode the installed engine's libraries come first on the module path.
    Returns what was done, for the log."""
    if "IS_VORN_DESKTOP_DEV" in os.environ:
        return "developer mode: engine taken from the interpreter's own module path"
    packages = install_root() / SITE_PACKAGES
    before = list(sys.path)
    site.addsitedir(str(packages))  # also honours the engine's .pth files
    added = [p for p in sys.path if p not in before]
    sys.path[:] = added + [p for p in before if p not in added]
    return f"engine packages: {packages}"


def setup_logging(run_dir, log_settings):
    """Installs the engine's logging configuration with every "*_handler" file in the run's log folder."""
    log_dir = run_dir / "log"
    try:
        import yaml

        log_dir.mkdir(parents=True, exist_ok=True)
        with open(log_settings, "r", encoding="utf-8") as f:
            config = yaml.safe_load(f)
        handlers = config.get("handlers") if isinstance(config, dict) else None
        if not isinstance(handlers, dict):
            raise ValueError("no 'handlers' mapping")
        config = copy.deepcopy(config)
        for key, handler in config["handlers"].items():
            if "_handler" in key and isinstance(handler, dict) and "filename" in handler:
                # Only the file name is kept: a handler never writes outside the run's log folder.
                name = Path(str(handler["filename"])).name
                if not name:
                    raise ValueError(f"handler {key} has no file name")
                target = log_dir / name
                if target.exists() or target.is_symlink():
                    target.unlink()
                handler["filename"] = str(target)
        logging.config.dictConfig(config)
        # dictConfig disables loggers that already exist unless told otherwise; ours must keep logging.
        log.disabled = False
    except Exception as e:  # a broken log set-up must not cost the run
        handlers = [logging.StreamHandler(sys.stderr)]
        try:
            handlers.append(logging.FileHandler(log_dir / "pipeline.log", mode="w", encoding="utf-8"))
        except OSError:
            pass
        logging.basicConfig(level=logging.DEBUG, force=True, handlers=handlers,
                            format="%(asctime)s - %(name)s - %(levelname)s - %(message)s")
        log.warning("cannot use the log settings %s (%s); logging to %s", log_settings, e,
                    " and ".join(getattr(h, "baseFilename", "standard error") for h in handlers))


# --- commands ------------------------------------------------------------------------------------

def command_run(args):
    try:
        channel = open_channel(args.msg_fd)
    except ValueError as e:
        print(f"engine_host: {e}", file=sys.stderr)
        return EXIT_USAGE
    try:
        try:
            return _run(args, channel)
        except Exception as e:  # whatever goes wrong here, the job gets a final message
            log.exception("engine launcher failure: %s", e)
            channel.send(failure(f"Engine launcher failure: {e}"))
            return EXIT_FAILED
    except ChannelLost:
        return EXIT_CHANNEL_LOST


def _run(args, channel):
    run_dir = Path(args.run_dir)
    if not run_dir.is_dir():
        channel.send(failure(f"Run folder not found: {run_dir}"))
        return EXIT_FAILED
    # The module path first: the log set-up may need the engine's own YAML library.
    module_path = use_engine_site_packages()
    setup_logging(run_dir, Path(args.log_settings))
    log.info("engine host: take type %s, run folder %s; %s", args.take_type, run_dir, module_path)
    try:
        tables = ErrorTables(args.error_tables)
    except (OSError, ValueError) as e:
        log.error("cannot read the operation error tables %s: %s", args.error_tables, e)
        channel.send(failure(f"Failed to read the engine error tables {args.error_tables}: {e}"))
        return EXIT_FAILED

    try:
        from zoroz_base.operations import ops_base
        from zoroz_base.operations.execution import execute_yaml_pipeline

        log.debug("engine progress types: %s, %s", ops_base.PipelineProgress, ops_base.State)
    except Exception as e:
        log.error("local run process exception: %s", e)
        channel.send(failure(IMPORT_FAILURE + str(e)))
        return EXIT_FAILED

    settings_path = str(args.settings)
    if not Path(settings_path).is_file():
        channel.send(failure(f"Engine settings file not found: {settings_path}"))
        return EXIT_FAILED

    log.info("worker process: has been spawned settings_path = %s", settings_path)
    try:
        execute_yaml_pipeline(settings_path, make_callback(channel, tables))
    except ChannelLost:
        raise
    except SystemExit as e:
        log.error("the engine ended the process (exit status %s)", e.code)
    except Exception as e:
        log.exception("local run process exception: %s", e)
        channel.send(failure(str(e) or type(e).__name__))
        return EXIT_FAILED
    if channel.final_state is None:
        # The job would otherwise wait for a final report that never comes.
        channel.send(failure("The processing engine ended without reporting a final state"))
        return EXIT_FAILED
    return EXIT_FINISHED if channel.final_state == "FINISHED" else EXIT_FAILED


def _json_default(value):
    if isinstance(value, enum.Enum):
        return value.value
    if isinstance(value, (set, frozenset)):
        return sorted(value, key=str)
    if isinstance(value, Path):
        return str(value)
    if hasattr(value, "tolist"):
        return value.tolist()
    return str(value)


def _settings_map(obj):
    for method in ("model_dump", "dict", "to_dict"):
        fn = getattr(obj, method, None)
        if callable(fn):
            return fn()
    raise TypeError(f"{type(obj).__name__} cannot be converted to a map")


def _operation_name(cls):
    name = getattr(cls, "class_name", None)
    if isinstance(name, str):
        return name
    build = getattr(cls, "model_construct", None) or getattr(cls, "construct", None)
    if callable(build):
        name = getattr(build(), "class_name", None)
    return name if isinstance(name, str) else ""


def _build_defaults(cls, name):
    if name in NO_VALIDATION_OPS:
        build = getattr(cls, "model_construct", None) or getattr(cls, "construct", None)
        if not callable(build):
            raise TypeError(f"{cls.__name__} cannot be built without validation")
        return _settings_map(build())
    return _settings_map(cls())


def catalogue():
    """Operation name -> default parameter map, and the operations whose defaults could not be built."""
    import zoroz_settings

    base = getattr(zoroz_settings, "OperationSettings")
    operations, errors, seen = {}, {}, set()
    pending = list(base.__subclasses__())
    while pending:
        cls = pending.pop(0)
        if cls in seen:
            continue
        seen.add(cls)
        pending.extend(cls.__subclasses__())
        name = _operation_name(cls)
        if not name:
            continue
        try:
            defaults = json.loads(json.dumps(_build_defaults(cls, name), default=_json_default))
        except Exception as e:
            errors[name] = f"{type(e).__name__}: {e}"
            continue
        operations[name] = defaults
        errors.pop(name, None)
    return {"operations": operations, "errors": errors}


def command_catalogue(args):
    logging.basicConfig(level=logging.WARNING, stream=sys.stderr)
    use_engine_site_packages()
    try:
        result = catalogue()
    except Exception as e:
        print(IMPORT_FAILURE + str(e) if isinstance(e, ImportError) else f"engine settings catalogue: {e}",
              file=sys.stderr)
        return EXIT_FAILED
    for name, text in result["errors"].items():
        print(f"engine settings catalogue: no defaults for {name}: {text}", file=sys.stderr)
    data = json.dumps(result, indent=1, ensure_ascii=False).encode("utf-8") + b"\n"
    if not args.out:
        sys.stdout.buffer.write(data)
        sys.stdout.flush()
        return EXIT_FINISHED
    out = Path(args.out)
    try:
        fd, tmp = tempfile.mkstemp(prefix="." + out.name, dir=out.parent)
        with os.fdopen(fd, "wb") as f:
            f.write(data)
        os.replace(tmp, out)
    except OSError as e:
        print(f"engine settings catalogue: cannot write {out}: {e}", file=sys.stderr)
        return EXIT_FAILED
    return EXIT_FINISHED


def parse_args(argv):
    parser = argparse.ArgumentParser(prog="engine_host.py", description="Hosts the processing engine.")
    sub = parser.add_subparsers(dest="command", required=True)
    run = sub.add_parser("run", help="run the engine pipeline on one run folder")
    run.add_argument("--take-type", required=True, choices=["Extrinsic", "Action"])
    run.add_argument("--run-dir", required=True)
    run.add_argument("--settings", required=True, help="the run's input_settings.yaml")
    run.add_argument("--msg-fd", required=True, type=int, help="inherited descriptor for the progress messages")
    run.add_argument("--error-tables", default=str(HERE / "ops_error_tables.json"))
    run.add_argument("--log-settings", default=str(HERE.parent / "settings" / "pipeline_log_settings.yaml"))
    cat = sub.add_parser("catalogue", help="write the engine settings catalogue as JSON")
    cat.add_argument("--out", help="file to write (whole); standard output when absent")
    return parser.parse_args(argv)


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    if args.command == "run":
        return command_run(args)
    return command_catalogue(args)


if __name__ == "__main__":
    sys.exit(main())
