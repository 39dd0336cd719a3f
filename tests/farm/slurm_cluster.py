"""A single-node Slurm in a temporary folder, for tests: munged, slurmctld and slurmd run in the
foreground as children of the caller and are stopped by their process ids. Nothing is installed as a
service and nothing outside the folder is touched; client commands find the cluster through SLURM_CONF.
"""

import os
import shutil
import signal
import socket
import subprocess
import time


def _free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class SlurmCluster:
    def __init__(self, root):
        self.root = root
        self.procs = []
        self.env = dict(os.environ)

    def _path(self, *parts):
        return os.path.join(self.root, *parts)

    def start(self, timeout=30):
        for d in ("munge", "state", "spool", "log"):
            os.makedirs(self._path(d), exist_ok=True)
        # munged insists on a socket folder others can enter, and on keys only its user reads.
        os.chmod(self._path("munge"), 0o755)
        os.chmod(self.root, 0o755)
        key = self._path("munge.key")
        subprocess.run(["mungekey", "--create", "--keyfile", key], check=True, capture_output=True)
        os.chmod(key, 0o600)
        sock = self._path("munge", "munge.socket")
        self._spawn(["munged", "-F", "--force", "--key-file", key, "--socket", sock,
                     "--pid-file", self._path("munged.pid"), "--log-file", self._path("log", "munged.log"),
                     "--seed-file", self._path("munge.seed")], "munged")
        self._wait(lambda: os.path.exists(sock), timeout, "munged socket")

        ctl_port, node_port = _free_port(), _free_port()
        conf = self._path("slurm.conf")
        with open(conf, "w") as f:
            f.write(f"""ClusterName=vorniatest
SlurmctldHost=localhost(127.0.0.1)
SlurmUser=root
SlurmdUser=root
SlurmctldPort={ctl_port}
SlurmdPort={node_port}
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket={sock}
StateSaveLocation={self._path("state")}
SlurmdSpoolDir={self._path("spool")}
SlurmctldPidFile={self._path("slurmctld.pid")}
SlurmdPidFile={self._path("slurmd.pid")}
SlurmctldLogFile={self._path("log", "slurmctld.log")}
SlurmdLogFile={self._path("log", "slurmd.log")}
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
JobCompType=jobcomp/none
MpiDefault=none
ReturnToService=2
SchedulerParameters=sched_interval=1
NodeName=vornianode NodeAddr=127.0.0.1 NodeHostname=localhost CPUs={max(2, os.cpu_count() or 2)} State=UNKNOWN
PartitionName=test Nodes=vornianode Default=YES MaxTime=INFINITE State=UP OverSubscribe=YES
""")
        self.env["SLURM_CONF"] = conf
        self._spawn(["slurmctld", "-D", "-f", conf], "slurmctld")
        self._spawn(["slurmd", "-D", "-f", conf, "-N", "vornianode"], "slurmd")
        self._wait(self._node_idle, timeout, "an idle node")
        return self

    def _spawn(self, cmd, name):
        log = open(self._path("log", name + ".out"), "wb")
        p = subprocess.Popen(cmd, stdout=log, stderr=subprocess.STDOUT, env=self.env)
        self.procs.append((name, p))

    def _wait(self, pred, timeout, what):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for name, p in self.procs:
                if p.poll() is not None:
                    raise RuntimeError(f"{name} ended with {p.returncode} while waiting for {what}: "
                                       + self.logs())
            if pred():
                return
            time.sleep(0.1)
        raise RuntimeError(f"no {what} within {timeout} s: " + self.logs())

    def _node_idle(self):
        r = subprocess.run(["sinfo", "-h", "-N", "-o", "%t"], capture_output=True, text=True, env=self.env)
        return r.returncode == 0 and r.stdout.strip() in ("idle", "mix", "alloc")

    def run(self, cmd, **kw):
        return subprocess.run(cmd, capture_output=True, text=True, env=self.env, **kw)

    def logs(self):
        out = []
        for name in ("munged.log", "slurmctld.log", "slurmd.log", "slurmctld.out", "slurmd.out"):
            p = self._path("log", name)
            if os.path.exists(p):
                with open(p, errors="replace") as f:
                    out.append(f"--- {name}\n" + "".join(f.readlines()[-30:]))
        return "\n".join(out)

    def stop(self):
        # The daemons this object started, by their ids, newest first.
        for name, p in reversed(self.procs):
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(timeout=15)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        self.procs = []

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
