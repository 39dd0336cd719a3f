"""Progress objects that the pipeline hands to its progress callback."""

import enum
from dataclasses import dataclass


class State(enum.Enum):
    PENDING = "PENDING"
    RUNNING = "RUNNING"
    FINISHED = "FINISHED"
    FAILED = "FAILED"


@dataclass
class PipelineProgress:
    pipeline_state: State
    cur_ops: str = ""
    # Position of cur_ops among the switched-on operations and their number; informational only.
    ops_index: int = 0
    ops_count: int = 0
    # Percent of the current operation done (0..100).
    percent: int = 0
    # On FAILED: the code of the operation's error table that says why ("" for the table's default).
    error_code: str = ""
