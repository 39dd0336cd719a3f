"""Starts the engine's worker program and leaves it running, as the real engine does.

The job that hosts a run terminates the worker by name when the run ends; tests use the pid file to
find (and end) exactly the worker their run started.
"""

import logging
import os
import subprocess
from pathlib import Path

log = logging.getLogger("zoroz_base.worker")

WORKER_NAME = "mocap-nogui"
PID_FILE = "mocap-nogui.pid"


def install_root():
    root = os.environ.get("VORN_INSTALL_ROOT")
    if root:
        return Path(root)
    # <root>/python/lib/python3.10/site-packages/zoroz_base/standin/worker.py
    return Path(__file__).resolve().parents[6]


def start(pid_dir):
    program = install_root() / "bin" / WORKER_NAME
    if not os.access(program, os.X_OK):
        log.warning("worker program not found: %s; running without it", program)
        return None
    # Its own session and no inherited descriptors: the worker must not hold the run's message pipe
    # open, or the reader would never see the end of the stream.
    proc = subprocess.Popen([str(program)], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, close_fds=True, start_new_session=True)
    pid_dir = Path(pid_dir)
    pid_dir.mkdir(parents=True, exist_ok=True)
    (pid_dir / PID_FILE).write_text(f"{proc.pid}\n", encoding="ascii")
    log.info("worker %s started, pid %d", program, proc.pid)
    return proc.pid
