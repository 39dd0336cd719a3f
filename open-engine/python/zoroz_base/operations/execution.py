"""Pipeline entry of the open engine.

`execute_yaml_pipeline` runs the operations switched on under `ops`, in order, reporting each as
RUNNING through the callback (again as its work advances) and ending with FINISHED, or FAILED at
the operation that failed, with the error code of that operation's table that says why.
"""

import logging
import threading

from zoroz_base.common.settings import Context, load_settings
from zoroz_base.operations.ops_base import PipelineProgress, State
from zoroz_base.openengine import ops

log = logging.getLogger("zoroz_base.execution")


def execute_yaml_pipeline(settings_path, progress_callback=None):
    report = progress_callback or (lambda progress: None)
    switches, ops_cfg = load_settings(settings_path)
    chosen = [name for name, on in switches.items() if on]
    ctx = Context(settings_path, ops_cfg)
    log.info("pipeline %s: %d operations on: %s", settings_path, len(chosen), ", ".join(chosen))
    current = ""
    for index, name in enumerate(chosen):
        current = name
        report(PipelineProgress(State.RUNNING, name, index, len(chosen)))
        last = [0]
        lock = threading.Lock()

        # Operations report from their worker threads (one per camera); one report at a time.
        def progress(percent, name=name, index=index, last=last, lock=lock):
            percent = max(0, min(95, int(percent)))
            with lock:
                if percent >= last[0] + 5:
                    last[0] = percent
                    report(PipelineProgress(State.RUNNING, name, index, len(chosen), percent))

        ctx.progress = progress
        action = ops.OPERATIONS.get(name)
        code = ""
        try:
            if action is None:
                raise ops.OperationError(f"the open engine has no operation {name}")
            action(ctx, ctx.config(name))
            continue
        except ops.OperationError as e:
            code = e.code
            log.error("%s failed: %s", name, e)
        except Exception:
            log.exception("%s failed", name)
        report(PipelineProgress(State.FAILED, name, index, len(chosen), 0, code))
        return
    report(PipelineProgress(State.FINISHED, current, len(chosen), len(chosen), 100))
