"""Pipeline entry of the stand-in engine.

`execute_yaml_pipeline` runs the operations switched on under `ops`, in order, reporting each as
RUNNING through the callback and ending with FINISHED, or FAILED at the operation that failed.

Switches (environment) so that tests reach every path of the application:
  VORN_STANDIN_ENGINE_DELAY_MS   pause after each operation (a slow engine)
  VORN_STANDIN_ENGINE_FAIL_AT    report FAILED at this operation
  VORN_STANDIN_ENGINE_RAISE_AT   raise out of the pipeline call at this operation
  VORN_STANDIN_ENGINE_NO_FINAL   "return": return without a final report; "exit": end the process
                                 without one (as a crashing engine does)
  VORN_STANDIN_WORKER            "0": do not start the worker program
"""

import logging
import os
import time

from zoroz_base.common.settings import Context, load_settings
from zoroz_base.operations.ops_base import PipelineProgress, State
from zoroz_base.standin import ops, worker

log = logging.getLogger("zoroz_base.execution")


def execute_yaml_pipeline(settings_path, progress_callback=None):
    report = progress_callback or (lambda progress: None)
    switches, ops_cfg = load_settings(settings_path)
    chosen = [name for name, on in switches.items() if on]
    ctx = Context(settings_path, ops_cfg)
    delay = int(os.environ.get("VORN_STANDIN_ENGINE_DELAY_MS", "0") or "0") / 1000.0
    fail_at = os.environ.get("VORN_STANDIN_ENGINE_FAIL_AT", "")
    raise_at = os.environ.get("VORN_STANDIN_ENGINE_RAISE_AT", "")
    no_final = os.environ.get("VORN_STANDIN_ENGINE_NO_FINAL", "")
    if os.environ.get("VORN_STANDIN_WORKER", "1") != "0":
        worker.start(ctx.settings_path.parent / "log")

    log.info("pipeline %s: %d operations on: %s", settings_path, len(chosen), ", ".join(chosen))
    current = ""
    for index, name in enumerate(chosen):
        current = name
        report(PipelineProgress(State.RUNNING, name, index, len(chosen)))
        if name == raise_at:
            raise RuntimeError(f"stand-in engine: injected exception in {name}")
        failed = name == fail_at
        if failed:
            log.error("%s: injected failure", name)
        else:
            action = ops.OPERATIONS.get(name)
            try:
                if action is None:
                    raise ops.OperationError(f"unknown operation {name}")
                action(ctx, ctx.config(name))
            except Exception:
                log.exception("%s failed", name)
                failed = True
        if failed:
            report(PipelineProgress(State.FAILED, name, index, len(chosen)))
            return
        if delay:
            time.sleep(delay)

    if no_final == "return":
        log.warning("stand-in engine: returning without a final report")
        return
    if no_final == "exit":
        log.warning("stand-in engine: ending the process without a final report")
        logging.shutdown()
        os._exit(0)
    report(PipelineProgress(State.FINISHED, current, len(chosen), len(chosen)))
