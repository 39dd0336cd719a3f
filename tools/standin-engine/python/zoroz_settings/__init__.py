"""Stand-in of the engine's settings catalogue: one settings class per operation.

Each class names its operation in `class_name`, builds its defaults with validation (`Cls()`) or
without (`Cls.construct()`), and converts to a plain map (`to_dict()`). Paths inside the run folder
use the placeholder "~/ROZ_projects", which run preparation replaces by the run folder. The Kalman
settings have a frame rate that is only known at run time, so their defaults do not validate.
"""

import copy

RUN = "~/ROZ_projects"


def _merge(base, extra):
    for key, value in extra.items():
        if isinstance(value, dict) and isinstance(base.get(key), dict):
            _merge(base[key], value)
        else:
            base[key] = copy.deepcopy(value)
    return base


class SettingsValidationError(ValueError):
    pass


class OperationSettings:
    class_name = ""
    defaults = {}

    def __init__(self, **values):
        unknown = sorted(set(values) - set(self.defaults))
        if unknown:
            raise SettingsValidationError(f"{self.class_name}: unknown settings {', '.join(unknown)}")
        self._values = _merge(copy.deepcopy(self.defaults), values)
        self.validate()

    @classmethod
    def construct(cls, **values):
        obj = cls.__new__(cls)
        obj._values = _merge(copy.deepcopy(cls.defaults), values)
        return obj

    def validate(self):
        pass

    def to_dict(self):
        return copy.deepcopy(self._values)

    def __getitem__(self, key):
        return self._values[key]


def _require_fps(settings):
    fps = settings["fps"]
    if not isinstance(fps, (int, float)) or isinstance(fps, bool) or fps <= 0:
        raise SettingsValidationError(f"{settings.class_name}: fps must be a positive number, not {fps!r}")


class OpsInputVideosAudiosSettings(OperationSettings):
    class_name = "OpsInputVideosAudios"
    defaults = {"is_gopro": False, "extract_audio": True,
                "inputs": {"videos_dir": f"{RUN}/videos"}}


class OpsSyncMultiviewVideosSettings(OperationSettings):
    class_name = "OpsSyncMultiviewVideos"
    defaults = {"action_start_time": 0.0, "action_end_time": "", "timecode": False, "search_win": [0, 0],
                "manual_sync": {"active": False, "base_ss": 0.0, "duration": 3.0},
                "inputs": {"videos_dir": f"{RUN}/videos"},
                "outputs": {"out_dir": f"{RUN}/videos_processed", "vis_dir": f"{RUN}/sync_vis"}}


class OpsTrackingCalibSettings(OperationSettings):
    class_name = "OpsTrackingCalib"
    defaults = {"CalibCppParams": {"PoseModelMaxBs": 8, "DetThreshold": 0.4, "FrameStep": 2},
                "inputs": {"videos_dir": f"{RUN}/videos"},
                "outputs": {"out_dir": f"{RUN}/zoroz_calib_tmp", "viz_dir": f"{RUN}/calib_detect_viz_debug"}}


class OpsCalibrateSettings(OperationSettings):
    class_name = "OpsCalibrate"
    defaults = {"subject_height": 1.75, "capture_area_type": "normal", "cam_intrinsics": {},
                "inputs": {"videos_dir": f"{RUN}/videos", "detections_dir": f"{RUN}/zoroz_calib_tmp"},
                "outputs": {"calib_dir": f"{RUN}/calib"}}


class OpsCorrectCalibSettings(OperationSettings):
    class_name = "OpsCorrectCalib"
    defaults = {"max_iterations": 50, "inputs": {"calib_dir": f"{RUN}/calib"}}


class OpsReportCalibSettings(OperationSettings):
    class_name = "OpsReportCalib"
    defaults = {"inputs": {"calib_dir": f"{RUN}/calib"},
                "outputs": {"out_dir": f"{RUN}/calib_quality", "vis_dir": f"{RUN}/vis_calib_area"}}


class OpsMdcTrackingSettings(OperationSettings):
    class_name = "OpsMdcTracking"
    defaults = {"max_people": 1, "inputs": {"videos_dir": f"{RUN}/videos"}}


class OpsZorozSettings(OperationSettings):
    class_name = "OpsZoroz"
    defaults = {"max_actor_number": 1,
                "ZorozCppParams": {"PoseModelMaxBs": 8, "DetThreshold": 0.5, "TrackMaxAgeFrames": 30},
                "inputs": {"videos_dir": f"{RUN}/videos", "calib_dir": f"{RUN}/calib",
                           "timing_file": f"{RUN}/videos_processed/timing.pkl",
                           "actor_prior_obs_dir": f"{RUN}/actor_prior_obs"},
                "outputs": {"tracks_dir": f"{RUN}/pose2d_track", "actor_profile_dir": f"{RUN}/actor_profile"}}


class OpsHand3dPoseOnTracksSettings(OperationSettings):
    class_name = "OpsHand3dPoseOnTracks"
    defaults = {"inputs": {"tracks_dir": f"{RUN}/pose2d_track"}, "outputs": {"out_dir": f"{RUN}/fingers"}}


class OpsHandsGen2Settings(OperationSettings):
    class_name = "OpsHandsGen2"
    defaults = {"inputs": {"tracks_dir": f"{RUN}/pose2d_track"}, "outputs": {"out_dir": f"{RUN}/fingers"}}


class OpsOnlineBallTrackingSettings(OperationSettings):
    class_name = "OpsOnlineBallTracking"
    defaults = {"ball_diameter_m": 0.22,
                "inputs": {"videos_dir": f"{RUN}/videos", "timing_file": f"{RUN}/videos_processed/timing.pkl"},
                "outputs": {"out_dir": f"{RUN}/ball_track"}}


class OpsMarkersToBlendSettings(OperationSettings):
    class_name = "OpsMarkersToBlend"
    defaults = {"inputs": {"props_dir": f"{RUN}/ball_track"}}


class OpsPrepKalmanDataSettings(OperationSettings):
    class_name = "OpsPrepKalmanData"
    defaults = {"fps": None, "inputs": {"tracks_dir": f"{RUN}/pose2d_track"},
                "outputs": {"out_dir": f"{RUN}/kalman_prep"}}

    def validate(self):
        _require_fps(self)


class OpsKalmanSettings(OperationSettings):
    class_name = "OpsKalman"
    defaults = {"fps": None, "process_noise": 0.01,
                "inputs": {"tracks_dir": f"{RUN}/pose2d_track", "timing_file": f"{RUN}/videos_processed/timing.pkl"},
                "outputs": {"out_dir": f"{RUN}/kalman"}}

    def validate(self):
        _require_fps(self)


class OpsPrepKalmanV2Settings(OpsPrepKalmanDataSettings):
    class_name = "OpsPrepKalmanV2"


class OpsKalmanV2Settings(OpsKalmanSettings):
    class_name = "OpsKalmanV2"
    defaults = dict(OpsKalmanSettings.defaults, smoothing_window=5)


class OpsBlenderFBXExportSettings(OperationSettings):
    class_name = "OpsBlenderFBXExport"
    defaults = {"camera_model": "unknown", "import_fingers": False, "export_glb": True,
                "inputs": {"pose3d_dir": f"{RUN}/kalman", "fingers_dir": f"{RUN}/fingers",
                           "props_dir": f"{RUN}/ball_track", "rig_dir": f"{RUN}/rig", "scene_dir": f"{RUN}/scene"},
                "outputs": {"out_dir": f"{RUN}/blender"}}


class OpsBlendFilesCreationSettings(OperationSettings):
    class_name = "OpsBlendFilesCreation"
    defaults = {"import_fingers": False,
                "inputs": {"pose3d_dir": f"{RUN}/kalman", "fingers_dir": f"{RUN}/fingers",
                           "props_dir": f"{RUN}/ball_track", "rig_dir": f"{RUN}/rig", "scene_dir": f"{RUN}/scene"},
                "outputs": {"out_dir": f"{RUN}/blend_files"}}


class OpsAnimationFilesExportsSettings(OperationSettings):
    class_name = "OpsAnimationFilesExports"
    defaults = {"formats": ["glb"], "inputs": {"blend_dir": f"{RUN}/blend_files"},
                "outputs": {"out_dir": f"{RUN}/blender"}}


class OpsVisualizationSettings(OperationSettings):
    class_name = "OpsVisualization"
    defaults = {"seconds": 1.0, "inputs": {"videos_dir": f"{RUN}/videos", "tracks_dir": f"{RUN}/pose2d_track"},
                "outputs": {"out_dir": f"{RUN}/zoroz_viz_debug"}}


def settings_classes():
    """Operation name -> settings class, for every class of this module."""
    found = {}
    pending = list(OperationSettings.__subclasses__())
    while pending:
        cls = pending.pop(0)
        pending.extend(cls.__subclasses__())
        if cls.class_name:
            found[cls.class_name] = cls
    return found
