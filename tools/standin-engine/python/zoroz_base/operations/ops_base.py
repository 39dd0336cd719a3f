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
