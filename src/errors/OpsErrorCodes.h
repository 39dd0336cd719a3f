/*
 * Declares one final table class per operation, all of the same shape: static accessors for the
 * entries, an accessor for the singleton, and overrides that tie the table to its operation and
 * its default entry. Code that knows the class names an entry directly; code that holds only a
 * base reference goes through find(), members() or default_error_code(). In an accessor's name the
 * third number stands for the table and the fourth for the entry, with 0999 as the default. Table
 * numbers follow the enum from 001 to 039, the unknown table has 999, and the tables after it
 * continue from 040.
 */
#pragma once
// The error tables of the engine operations, one per operation name. Each lives in its own source
// file under ops/; OpsErrorRegistry lists them all.

#include "BaseEngineOpsErrorCode.h"

namespace vorn::errors {

// Two numbered entries and the default. The operation has enum value 0 and the table number 001;
// this offset of one holds for the tables up to 039, so do not use the enum value as a table
// number.
class OpsBlenderFBXExportErrorCodes final : public BaseEngineOpsErrorCode {
public:
    // The registry holds a pointer to this object, so it has to stay alive for as long as lookups
    // can happen.
    static const OpsBlenderFBXExportErrorCodes& instance();
    // Static, so an entry can be named without going through the singleton. The entry must outlive
    // its callers, since they receive a reference here and a pointer from members().
    static const BaseErrorCode& VN_060_001_0001();
    static const BaseErrorCode& VN_060_001_0002();
    static const BaseErrorCode& VN_060_001_0999();
    // A view of a literal, valid however long it is kept. Without this override the table would
    // report the base class's name.
    std::string_view name() const override { return "OpsBlenderFBXExportErrorCodes"; }
    // Needed in every table, because the base version throws instead of returning a value.
    OperationNames operation_name() const override { return OperationNames::OPS_BLENDER_FBX_EXPORT; }
    // This is the one entry that map_error_code_to_message() prints; the texts of 0001 and 0002 do
    // not appear in its result.
    const BaseErrorCode& default_error_code() const override { return VN_060_001_0999(); }
    // find() and the JSON export see only what this list holds. An accessor added above stays
    // invisible to both until its pointer is in the list as well.
    const std::vector<const BaseErrorCode*>& members() const override;
};

// The engine text "OpsCalibrateAruco" begins with the whole text of another operation,
// "OpsCalibrate". The two stay apart because names are compared in full, not by prefix.
class OpsCalibrateArucoErrorCodes final : public BaseEngineOpsErrorCode {
public:
    static const OpsCalibrateArucoErrorCodes& instance();
    static const BaseErrorCode& VN_060_002_0001();
    static const BaseErrorCode& VN_060_002_0002();
    static const BaseErrorCode& VN_060_002_0999();
    std::string_view name() const override { return "OpsCalibrateArucoErrorCodes"; }
    OperationNames operation_name() const override { return OperationNames::OPS_CALIBRATE_ARUCO; }
    const BaseErrorCode& default_error_code() const override { return VN_060_002_0999(); }
    const std::vector<const BaseErrorCode*>& members() const override;
};

// The table with the most entries: five numbered ones and the default, so members() has six
// pointers to list.
class OpsCalibrateErrorCodes final : public BaseEngineOpsErrorCode {
public:
    static const OpsCalibrateErrorCodes& instance();
    static const BaseErrorCode& VN_060_003_0001();
    static const BaseErrorCode& VN_060_003_0002();
    static const BaseErrorCode& VN_060_003_0003();
    static const BaseErrorCode& VN_060_003_0004();
    static const BaseErrorCode& VN_060_003_0005();
    // The distance between 0005 and 0999 lets a next entry take 0006 without moving the default.
    static const BaseErrorCode& VN_060_003_0999();
    std::string_view name() const override { return "OpsCalibrateErrorCodes"; }
    OperationNames operation_name() const override { return OperationNames::OPS_CALIBRATE; }
    const BaseErrorCode& default_error_code() const override { return VN_060_003_0999(); }
    const std::vector<const BaseErrorCode*>& members() const override;
};

// One numbered entry and the default, the commonest shape here. The engine text says "Calib" where
// table 003 says "Calibrate", so one cannot be formed from the other by adding a word.
class OpsCorrectCalibErrorCodes final : public BaseEngineOpsErrorCode {
public:
    static const OpsCorrectCalibErrorCodes& instance();
    static const BaseErrorCode& VN_060_004_0001();
    static const BaseErrorCode& VN_060_004_0999();
    std::string_view name() const override { return "OpsCorrectCalibErrorCodes"; }
    OperationNames operation_name() const override { return OperationNames::OPS_CORRECT_CALIB; }
    const BaseErrorCode& default_error_code() const override { return VN_060_004_0999(); }
    const std::vector<const BaseErrorCode*>& members() const override;
};

// Marker objects have a table of their own, 005, beside 006 for OPS_DETECT_OBJECTS. find() on one
// does not search the other, because it walks only the members() of the table it is called on.
class OpsDetectMarkerObjectsErrorCodes final : public BaseEngineOpsErrorCode {
public:
    static const OpsDetectMarkerObjectsErrorCodes& instance();
    static const BaseErrorCode& VN_060_005_0001();
    static const BaseErrorCode& VN_060_005_0999();
    std::string_view name() const override { return "OpsDetectMarkerObjectsErrorCodes"; }
    OperationNames operation_name() const override { return OperationNames::OPS_DETECT_MARKER_OBJECTS; }
    const BaseErrorCode& default_error_code() const override { return VN_060_005_0999(); }
    const std::vector<const BaseErrorCode*>& members() const override;
};

// The last number alone does not identify an entry: this table and the one for marker objects both
// have a 0001 and a 0999. Compare the whole code.
class OpsDetectObjectsErrorCodes final : public BaseEngineOpsErrorCode {
public:
    static const OpsDetectObjectsErrorCodes& instance();
    static const BaseErrorCode& VN_060_006_0001();
    static const BaseErrorCode& VN_060_006_0002();
    static const BaseErrorCode& VN_060_006_0999();
    std::string_view name() const override { return "OpsDetectObjectsErrorCodes"; }
    OperationNames operation_name() const override { return OperationNames::OPS_DETECT_OBJECTS; }
    const BaseErrorCode& default_error_code() const override { return VN_060_006_0999(); }
    const std::vector<const BaseErrorCode*>& members() const override;
};

// Bound to OPS_DOWNLOAD_DATASET, whose text "OpsDownloadDataset" is the name opsErrorTablesJson()
// uses to look for a table in codes(). The class name plays no part in that lookup.
class OpsDownloadDatasetErrorCodes final : public BaseEngineOpsErrorCode {
public:
    static const OpsDownloadDatasetErrorCodes& instance();
    static const BaseErrorCode& VN_060_007_0001();
    static const BaseErrorCode& VN_060_007_0999();
    std::string_view name() const override { return "OpsDownloadDatasetErrorCodes"; }
    OperationNames operation_name() const override { return OperationNames::OPS_DOWNLOAD_DATASET; }
    const BaseErrorCode& default_error_code() const override { return VN_060_007_0999(); }
    const std::vector<const BaseErrorCode*>& members() const override;
};

// Inputs and datasets are separate operations with separate defaults, so a failed run shows
// 008_0999 here and 007_0999 for a dataset.
class OpsDownloadInputsErrorCodes final : public BaseEngineOpsErrorCode {
public:
    static const OpsDownloadInputsErrorCodes& instance();
    static const BaseErrorCode& VN_060_008_0001();
    static const BaseErrorCode& VN_060_008_0999();
    std::string_view name() const override { return "OpsDownloadInputsErrorCodes"; }
    OperationNames operation_name() const override { return OperationNames::OPS_DOWNLOAD_INPUTS; }
    const BaseErrorCode& default_error_code() const override { return VN_060_008_0999(); }
    const std::vector<const BaseErrorCode*>& members() const override;
};

// Two numbered entries and the default. If a third is added, it needs an accessor here, a
// definition in the table's own source file and a place in members().
class OpsExtractVornFileErrorCodes final : public BaseEngineOpsErrorCode {
public:
    static const OpsExtractVornFileErrorCodes& instance();
    static const BaseErrorCode& VN_060_009_0001();
    static const BaseErrorCode& VN_060_009_0002();
    static const BaseErrorCode& VN_060_009_0999();
    std::string_view name() const override { return "OpsExtractVornFileErrorCodes"; }
    OperationNames operation_name() const override { return OperationNames::OPS_EXTRACT_VORN_FILE; }
    const BaseErrorCode& default_error_code() const override { return VN_060_009_0999(); }
    const std::vector<const BaseErrorCode*>& members() const override;
};

// The "A" in the engine text "OpsFinalizeARun" is a capital, and operationNameFromString() is
// case-sensitive, so "OpsFinalizeaRun" would give nullopt.
class OpsFinalizeARunErrorCodes final : public BaseEngineOpsErrorCode {
public:
    static const OpsFinalizeARunErrorCodes& instance();
    static const BaseErrorCode& VN_060_010_0001();
    static const BaseErrorCode& VN_060_010_0999();
    std::string_view name() const override { return "OpsFinalizeARunErrorCodes"; }
    OperationNames operation_name() const override { return OperationNames::OPS_FINALIZE_A_RUN; }
    const BaseErrorCode& default_error_code() const override { return VN_060_010_0999(); }
    const std::vector<const BaseErrorCode*>& members() const override;
};

// The text for OPS_FLOOR_PLANE_ROOT_ADJUSTMENT is "OpsFloorPlaneRootAdjustment", and name()
// returns that text followed by "ErrorCodes". The same relation holds for the other tables except
// the unknown one.
class OpsFloorPlaneRootAdjustmentErrorCodes final : public BaseEngineOpsErrorCode {
public:
    static const OpsFloorPlaneRootAdjustmentErrorCodes& instance();
    static const BaseErrorCode& VN_060_011_0001();
    static const BaseErrorCode& VN_060_011_0999();
    std::string_view name() const override { return "OpsFloorPlaneRootAdjustmentErrorCodes"; }
    OperationNames operation_name() const override { return OperationNames::OPS_FLOOR_PLANE_ROOT_ADJUSTMENT; }
    const BaseErrorCode& default_error_code() const override { return VN_060_011_0999(); }
    const std::vector<const BaseErrorCode*>& members() const override;
};

// The engine writes "3d" with a small d, while the enumerator has HAND3D. The text cannot be
// derived from the enumerator by a simple rule, so kNames has to spell it out.
class OpsHand3dPoseOnTracksErrorCodes final : public BaseEngineOpsErrorCode {
public:
    static const OpsHand3dPoseOnTracksErrorCodes& instance();
    static const BaseErrorCode& VN_060_012_0001();
    static const BaseErrorCode& VN_060_012_0999();
    std::string_view name() const override { return "OpsHand3dPoseOnTracksErrorCodes"; }
    OperationNames operation_name() const override { return OperationNames::OPS_HAND3D_POSE_ON_TRACKS; }
    const BaseErrorCode& default_error_code() const override { return VN_060_012_0999(); }
    const std::vector<const BaseErrorCode*>& members() const override;
};

// Three numbered entries and the default. For this table map_error_code_to_message() calls
// default_error_code(), gets the 0999 entry, and puts that entry's code, suggestions and message
// into the text in this order.
class OpsInputVideosAudiosErrorCodes final : public BaseEngineOpsErrorCode {
public:
    static const OpsInputVideosAudiosErrorCodes& instance();
    static const BaseErrorCode& VN_060_013_0001();
    static const BaseErrorCode& VN_060_013_0002();
    static const BaseErrorCode& VN_060_013_0003();
    static const BaseErrorCode& VN_060_013_0999();
    std::string_view name() const override { return "OpsInputVideosAudiosErrorCodes"; }
    OperationNames operation_name() const override { return OperationNames::OPS_INPUT_VIDEOS_AUDIOS; }
    const BaseErrorCode& default_error_code() const override { return VN_060_013_0999(); }
    const std::vector<const BaseErrorCode*>& members() const override;
};

// Enum value 13, table number 014. The class is final, like the others, so a variant of this
// operation needs a table of its own and not a subclass.
class OpsJerseyClassifyErrorCodes final : public BaseEngineOpsErrorCode {
public:
    static const OpsJerseyClassifyErrorCodes& instance();
    static const BaseErrorCode& VN_060_014_0001();
    static const BaseErrorCode& VN_060_014_0999();
    std::string_view name() const override { return "OpsJerseyClassifyErrorCodes"; }
    OperationNames operation_name() const override { return OperationNames::OPS_JERSEY_CLASSIFY; }
    const BaseErrorCode& default_error_code() const override { return VN_060_014_0999(); }
    const std::vector<const BaseErrorCode*>& members() const override;
};

// One of six tables with Kalman in the name: 015, 016, 017, 027, 040 and 041. Choose by the
// enumerator that operation_name() returns, not by likeness of names.
class OpsKalmanMonocularErrorCodes final : public BaseEngineOpsErrorCode {
public:
    static const OpsKalmanMonocularErrorCodes& instance();
    static const BaseErrorCode& VN_060_015_0001();
    static const BaseErrorCode& VN_060_015_0999();
    std::string_view name() const override { return "OpsKalmanMonocularErrorCodes"; }
    OperationNames operation_name() const override { return OperationNames::OPS_KALMAN_MONOCULAR; }
    const BaseErrorCode& default_error_code() const override { return VN_060_015_0999(); }
    const std::vector<const BaseErrorCode*>& members() const override;
};

// Serves OPS_KALMAN only. OPS_KALMAN_V2 has its own table, 041, with the same number of entries,
// so a change to an entry here does not carry over to that one.
class OpsKalmanErrorCodes final : public BaseEngineOpsErrorCode {
public:
    static const OpsKalmanErrorCodes& instance();
    static const BaseErrorCode& VN_060_016_0001();
    static const BaseErrorCode& VN_060_016_0002();
    static const BaseErrorCode& VN_060_016_0999();
    std::string_view name() const override { return "OpsKalmanErrorCodes"; }
    OperationNames operation_name() const override { return OperationNames::OPS_KALMAN; }
    const BaseErrorCode& default_error_code() const override { return VN_060_016_0999(); }
    const std::vector<const BaseErrorCode*>& members() const override;
};

// Not related by inheritance to OpsKalmanErrorCodes: both derive directly from the base, and
// nothing falls through from one to the other when find() returns nullptr.
class OpsMarkerKalmanFilterErrorCodes final : public BaseEngineOpsErrorCode {
public:
    static const OpsMarkerKalmanFilterErrorCodes& instance();
    static const BaseErrorCode& VN_060_017_0001();
    static const BaseErrorCode& VN_060_017_0999();
    std::string_view name() const override { return "OpsMarkerKalmanFilterErrorCodes"; }
    OperationNames operation_name() const override { return OperationNames::OPS_MARKER_KALMAN_FILTER; }
    const BaseErrorCode& default_error_code() const override { return VN_060_017_0999(); }
    const std::vector<const BaseErrorCode*>& members() const override;
};

// The engine text has the plural "Markers", unlike "OpsDetectMarkerObjects" and
// "OpsMarkerKalmanFilter". A lookup with the singular form finds nothing.
class OpsMarkersToBlendErrorCodes final : public BaseEngineOpsErrorCode {
public:
    static const OpsMarkersToBlendErrorCodes& instance();
    static const BaseErrorCode& VN_060_018_0001();
    static const BaseErrorCode& VN_060_018_0999();
    std::string_view name() const override { return "OpsMarkersToBlendErrorCodes"; }
    OperationNames operation_name() const override { return OperationNames::OPS_MARKERS_TO_BLEND; }
    const BaseErrorCode& default_error_code() const override { return VN_060_018_0999(); }
    const std::vector<const BaseErrorCode*>& members() const override;
};

// Exports are split by operation: this table has 019, while the Blender exports have 001 and 042.
// Each has its own default entry for a failed run.
class OpsMayaExportErrorCodes final : public BaseEngineOpsErrorCode {
public:
    static const OpsMayaExportErrorCodes& instance();
    static const BaseErrorCode& VN_060_019_0001();
    static const BaseErrorCode& VN_060_019_0999();
    std::string_view name() const override { return "OpsMayaExportErrorCodes"; }
    OperationNames operation_name() const override { return OperationNames::OPS_MAYA_EXPORT; }
    const BaseErrorCode& default_error_code() const override { return VN_060_019_0999(); }
    const std::vector<const BaseErrorCode*>& members() const override;
};

// Table 020 covers the detections step and 021 the tracking step. Both have a single numbered
// entry, so only the third number of the code tells their entries apart.
class OpsMdcDetectionsErrorCodes final : public BaseEngineOpsErrorCode {
public:
    static const OpsMdcDetectionsErrorCodes& instance();
    static const BaseErrorCode& VN_060_020_0001();
    static const BaseErrorCode& VN_060_020_0999();
    std::string_view name() const override { return "OpsMdcDetectionsErrorCodes"; }
    OperationNames operation_name() const override { return OperationNames::OPS_MDC_DETECTIONS; }
    const BaseErrorCode& default_error_code() const override { return VN_060_020_0999(); }
    const std::vector<const BaseErrorCode*>& members() const override;
};

// Enum value 20, table number 021. An entry taken from here must not be listed in the members() of
// table 020, or find() would return it for the wrong operation.
class OpsMdcTrackingErrorCodes final : public BaseEngineOpsErrorCode {
public:
    static const OpsMdcTrackingErrorCodes& instance();
    static const BaseErrorCode& VN_060_021_0001();
    static const BaseErrorCode& VN_060_021_0999();
    std::string_view name() const override { return "OpsMdcTrackingErrorCodes"; }
    OperationNames operation_name() const override { return OperationNames::OPS_MDC_TRACKING; }
    const BaseErrorCode& default_error_code() const override { return VN_060_021_0999(); }
    const std::vector<const BaseErrorCode*>& members() const override;
};

// Four numbered entries and the default, second in size to the calibration table. The order of
// members() decides the order of the "entries" array in the JSON document.
class OpsZorozErrorCodes final : public BaseEngineOpsErrorCode {
public:
    static const OpsZorozErrorCodes& instance();
    static const BaseErrorCode& VN_060_022_0001();
    static const BaseErrorCode& VN_060_022_0002();
    static const BaseErrorCode& VN_060_022_0003();
    static const BaseErrorCode& VN_060_022_0004();
    static const BaseErrorCode& VN_060_022_0999();
    std::string_view name() const override { return "OpsZorozErrorCodes"; }
    OperationNames operation_name() const override { return OperationNames::OPS_ZOROZ; }
    // A caller that holds only a base reference reaches the entry this way; it can be kept by
    // address because the accessor returns a reference, not a copy.
    const BaseErrorCode& default_error_code() const override { return VN_060_022_0999(); }
    const std::vector<const BaseErrorCode*>& members() const override;
};

// An ordinary table for the operation OPS_ON_FAILURE, despite its name. It is not the fallback for
// operations without a table; that is OpsUnknownOperationErrorCodes.
class OpsOnFailureErrorCodes final : public BaseEngineOpsErrorCode {
public:
    static const OpsOnFailureErrorCodes& instance();
    static const BaseErrorCode& VN_060_023_0001();
    static const BaseErrorCode& VN_060_023_0999();
    std::string_view name() const override { return "OpsOnFailureErrorCodes"; }
    OperationNames operation_name() const override { return OperationNames::OPS_ON_FAILURE; }
    const BaseErrorCode& default_error_code() const override { return VN_060_023_0999(); }
    const std::vector<const BaseErrorCode*>& members() const override;
};

// The engine text is "OpsPose2dSingleFrame", again with a small d after the digit. Two numbered
// entries and the default make up the table.
class OpsPose2dSingleFrameErrorCodes final : public BaseEngineOpsErrorCode {
public:
    static const OpsPose2dSingleFrameErrorCodes& instance();
    static const BaseErrorCode& VN_060_024_0001();
    static const BaseErrorCode& VN_060_024_0002();
    static const BaseErrorCode& VN_060_024_0999();
    std::string_view name() const override { return "OpsPose2dSingleFrameErrorCodes"; }
    OperationNames operation_name() const override { return OperationNames::OPS_POSE2D_SINGLE_FRAME; }
    const BaseErrorCode& default_error_code() const override { return VN_060_024_0999(); }
    const std::vector<const BaseErrorCode*>& members() const override;
};

// The monocular pose table, 025, has one numbered entry, while the multiview table, 026, has two.
// An 0002 entry therefore exists only in the second.
class OpsPose3dMonoErrorCodes final : public BaseEngineOpsErrorCode {
public:
    static const OpsPose3dMonoErrorCodes& instance();
    static const BaseErrorCode& VN_060_025_0001();
    static const BaseErrorCode& VN_060_025_0999();
    std::string_view name() const override { return "OpsPose3dMonoErrorCodes"; }
    OperationNames operation_name() const override { return OperationNames::OPS_POSE3D_MONO; }
    const BaseErrorCode& default_error_code() const override { return VN_060_025_0999(); }
    const std::vector<const BaseErrorCode*>& members() const override;
};

// Enum value 25, table number 026. Entries are shared with no other table, so a text that should
// also apply to the monocular operation has to be given there too.
class OpsPose3dMultiviewErrorCodes final : public BaseEngineOpsErrorCode {
public:
    static const OpsPose3dMultiviewErrorCodes& instance();
    static const BaseErrorCode& VN_060_026_0001();
    static const BaseErrorCode& VN_060_026_0002();
    static const BaseErrorCode& VN_060_026_0999();
    std::string_view name() const override { return "OpsPose3dMultiviewErrorCodes"; }
    OperationNames operation_name() const override { return OperationNames::OPS_POSE3D_MULTIVIEW; }
    const BaseErrorCode& default_error_code() const override { return VN_060_026_0999(); }
    const std::vector<const BaseErrorCode*>& members() const override;
};

// Covers the preparation step OPS_PREP_KALMAN_DATA, not the filter itself, which has table 016.
// The V2 preparation step is separate again, under 040.
class OpsPrepKalmanDataErrorCodes final : public BaseEngineOpsErrorCode {
public:
    static const OpsPrepKalmanDataErrorCodes& instance();
    static const BaseErrorCode& VN_060_027_0001();
    static const BaseErrorCode& VN_060_027_0999();
    std::string_view name() const override { return "OpsPrepKalmanDataErrorCodes"; }
    OperationNames operation_name() const override { return OperationNames::OPS_PREP_KALMAN_DATA; }
    const BaseErrorCode& default_error_code() const override { return VN_060_027_0999(); }
    const std::vector<const BaseErrorCode*>& members() const override;
};

// The text begins with "OpsPrepare", not with "OpsPrep" followed by a capital as in
// "OpsPrepKalmanData". Both spellings occur among the operations, so take the text from
// toString().
class OpsPrepareActorProfileErrorCodes final : public BaseEngineOpsErrorCode {
public:
    static const OpsPrepareActorProfileErrorCodes& instance();
    static const BaseErrorCode& VN_060_028_0001();
    static const BaseErrorCode& VN_060_028_0002();
    static const BaseErrorCode& VN_060_028_0999();
    std::string_view name() const override { return "OpsPrepareActorProfileErrorCodes"; }
    OperationNames operation_name() const override { return OperationNames::OPS_PREPARE_ACTOR_PROFILE; }
    const BaseErrorCode& default_error_code() const override { return VN_060_028_0999(); }
    const std::vector<const BaseErrorCode*>& members() const override;
};

// Two numbered entries and the default, as in the actor profile table before it. Its codes differ
// from that table's only in the third number: 029 against 028.
class OpsPrepareRunDataErrorCodes final : public BaseEngineOpsErrorCode {
public:
    static const OpsPrepareRunDataErrorCodes& instance();
    static const BaseErrorCode& VN_060_029_0001();
    static const BaseErrorCode& VN_060_029_0002();
    static const BaseErrorCode& VN_060_029_0999();
    std::string_view name() const override { return "OpsPrepareRunDataErrorCodes"; }
    OperationNames operation_name() const override { return OperationNames::OPS_PREPARE_RUN_DATA; }
    const BaseErrorCode& default_error_code() const override { return VN_060_029_0999(); }
    const std::vector<const BaseErrorCode*>& members() const override;
};

// Enum value 29, table number 030. In the JSON document its default appears twice if members()
// lists it: once under "default" and once among "entries".
class OpsQualityMetricsErrorCodes final : public BaseEngineOpsErrorCode {
public:
    static const OpsQualityMetricsErrorCodes& instance();
    static const BaseErrorCode& VN_060_030_0001();
    static const BaseErrorCode& VN_060_030_0999();
    std::string_view name() const override { return "OpsQualityMetricsErrorCodes"; }
    OperationNames operation_name() const override { return OperationNames::OPS_QUALITY_METRICS; }
    const BaseErrorCode& default_error_code() const override { return VN_060_030_0999(); }
    const std::vector<const BaseErrorCode*>& members() const override;
};

// One of three tables whose operation text ends in "Calib": 004 corrects, 031 reports and 036
// tracks. They share no entries and no default.
class OpsReportCalibErrorCodes final : public BaseEngineOpsErrorCode {
public:
    static const OpsReportCalibErrorCodes& instance();
    static const BaseErrorCode& VN_060_031_0001();
    static const BaseErrorCode& VN_060_031_0999();
    std::string_view name() const override { return "OpsReportCalibErrorCodes"; }
    OperationNames operation_name() const override { return OperationNames::OPS_REPORT_CALIB; }
    const BaseErrorCode& default_error_code() const override { return VN_060_031_0999(); }
    const std::vector<const BaseErrorCode*>& members() const override;
};

// The first of the three rig preparation tables, 032 to 034. There is no common table for the
// group, so each step brings its own default.
class OpsRigsPrepConstrainToUrdfErrorCodes final : public BaseEngineOpsErrorCode {
public:
    static const OpsRigsPrepConstrainToUrdfErrorCodes& instance();
    static const BaseErrorCode& VN_060_032_0001();
    static const BaseErrorCode& VN_060_032_0999();
    std::string_view name() const override { return "OpsRigsPrepConstrainToUrdfErrorCodes"; }
    OperationNames operation_name() const override { return OperationNames::OPS_RIGS_PREP_CONSTRAIN_TO_URDF; }
    const BaseErrorCode& default_error_code() const override { return VN_060_032_0999(); }
    const std::vector<const BaseErrorCode*>& members() const override;
};

// The engine writes "Fbx" here but "FBX" in "OpsBlenderFBXExport". As lookups respect case,
// "OpsRigsPrepFBXToBlend" would not be recognised.
class OpsRigsPrepFbxToBlendErrorCodes final : public BaseEngineOpsErrorCode {
public:
    static const OpsRigsPrepFbxToBlendErrorCodes& instance();
    static const BaseErrorCode& VN_060_033_0001();
    static const BaseErrorCode& VN_060_033_0999();
    std::string_view name() const override { return "OpsRigsPrepFbxToBlendErrorCodes"; }
    OperationNames operation_name() const override { return OperationNames::OPS_RIGS_PREP_FBX_TO_BLEND; }
    const BaseErrorCode& default_error_code() const override { return VN_060_033_0999(); }
    const std::vector<const BaseErrorCode*>& members() const override;
};

// The number is set off by underscores in the enumerator, RENDER_360_PREVIEW, but runs on in the
// text, "OpsRigsPrepRender360Preview".
class OpsRigsPrepRender360PreviewErrorCodes final : public BaseEngineOpsErrorCode {
public:
    static const OpsRigsPrepRender360PreviewErrorCodes& instance();
    static const BaseErrorCode& VN_060_034_0001();
    static const BaseErrorCode& VN_060_034_0999();
    std::string_view name() const override { return "OpsRigsPrepRender360PreviewErrorCodes"; }
    OperationNames operation_name() const override {
        return OperationNames::OPS_RIGS_PREP_RENDER_360_PREVIEW;
    }
    const BaseErrorCode& default_error_code() const override { return VN_060_034_0999(); }
    const std::vector<const BaseErrorCode*>& members() const override;
};

// Three numbered entries and the default. Only OPS_CALIBRATE and OPS_ZOROZ have more, and
// OPS_INPUT_VIDEOS_AUDIOS has as many.
class OpsSyncMultiviewVideosErrorCodes final : public BaseEngineOpsErrorCode {
public:
    static const OpsSyncMultiviewVideosErrorCodes& instance();
    static const BaseErrorCode& VN_060_035_0001();
    static const BaseErrorCode& VN_060_035_0002();
    static const BaseErrorCode& VN_060_035_0003();
    static const BaseErrorCode& VN_060_035_0999();
    std::string_view name() const override { return "OpsSyncMultiviewVideosErrorCodes"; }
    OperationNames operation_name() const override { return OperationNames::OPS_SYNC_MULTIVIEW_VIDEOS; }
    const BaseErrorCode& default_error_code() const override { return VN_060_035_0999(); }
    const std::vector<const BaseErrorCode*>& members() const override;
};

// Two numbered entries, where the other two "Calib" tables have one each. Code that handles those
// tables alike must not assume that an 0002 entry exists.
class OpsTrackingCalibErrorCodes final : public BaseEngineOpsErrorCode {
public:
    static const OpsTrackingCalibErrorCodes& instance();
    static const BaseErrorCode& VN_060_036_0001();
    static const BaseErrorCode& VN_060_036_0002();
    static const BaseErrorCode& VN_060_036_0999();
    std::string_view name() const override { return "OpsTrackingCalibErrorCodes"; }
    OperationNames operation_name() const override { return OperationNames::OPS_TRACKING_CALIB; }
    const BaseErrorCode& default_error_code() const override { return VN_060_036_0999(); }
    const std::vector<const BaseErrorCode*>& members() const override;
};

// The counterpart at the output end of the download tables 007 and 008, built in the same way with
// one numbered entry and the default.
class OpsUploadOutputsErrorCodes final : public BaseEngineOpsErrorCode {
public:
    static const OpsUploadOutputsErrorCodes& instance();
    static const BaseErrorCode& VN_060_037_0001();
    static const BaseErrorCode& VN_060_037_0999();
    std::string_view name() const override { return "OpsUploadOutputsErrorCodes"; }
    OperationNames operation_name() const override { return OperationNames::OPS_UPLOAD_OUTPUTS; }
    const BaseErrorCode& default_error_code() const override { return VN_060_037_0999(); }
    const std::vector<const BaseErrorCode*>& members() const override;
};

// Enum value 37, table number 038. The override of operation_name() returns a constant, so asking
// for it touches neither the entries nor the registry.
class OpsVisualizationErrorCodes final : public BaseEngineOpsErrorCode {
public:
    static const OpsVisualizationErrorCodes& instance();
    static const BaseErrorCode& VN_060_038_0001();
    static const BaseErrorCode& VN_060_038_0999();
    std::string_view name() const override { return "OpsVisualizationErrorCodes"; }
    OperationNames operation_name() const override { return OperationNames::OPS_VISUALIZATION; }
    const BaseErrorCode& default_error_code() const override { return VN_060_038_0999(); }
    const std::vector<const BaseErrorCode*>& members() const override;
};

// The last table whose number is its enum value plus one: 38 and 039. OPS_UNKNOWN comes next in
// the enum, so the rule changes after this point.
class OpsZipDataErrorCodes final : public BaseEngineOpsErrorCode {
public:
    static const OpsZipDataErrorCodes& instance();
    static const BaseErrorCode& VN_060_039_0001();
    static const BaseErrorCode& VN_060_039_0999();
    std::string_view name() const override { return "OpsZipDataErrorCodes"; }
    OperationNames operation_name() const override { return OperationNames::OPS_ZIP_DATA; }
    const BaseErrorCode& default_error_code() const override { return VN_060_039_0999(); }
    const std::vector<const BaseErrorCode*>& members() const override;
};

// The fallback table for operations that have none of their own. It stands outside the running
// numbers, with 999, and its class name has an extra "Operation": the engine text is "OpsUnknown",
// not "OpsUnknownOperation".
class OpsUnknownOperationErrorCodes final : public BaseEngineOpsErrorCode {
public:
    static const OpsUnknownOperationErrorCodes& instance();
    // The sole accessor of this table, so there is no numbered entry to choose instead of the
    // default.
    static const BaseErrorCode& VN_060_999_0999();
    std::string_view name() const override { return "OpsUnknownOperationErrorCodes"; }
    // opsErrorTablesJson() passes this value to toString() for the "unknown" field of the
    // document, which gives "OpsUnknown". Readers of the document use that name to find the
    // fallback.
    OperationNames operation_name() const override { return OperationNames::OPS_UNKNOWN; }
    const BaseErrorCode& default_error_code() const override { return VN_060_999_0999(); }
    const std::vector<const BaseErrorCode*>& members() const override;
};

// OPS_UNKNOWN holds enum value 39 without using up a table number, so from here on both agree:
// value 40, table 040.
class OpsPrepKalmanV2ErrorCodes final : public BaseEngineOpsErrorCode {
public:
    static const OpsPrepKalmanV2ErrorCodes& instance();
    static const BaseErrorCode& VN_060_040_0001();
    static const BaseErrorCode& VN_060_040_0999();
    std::string_view name() const override { return "OpsPrepKalmanV2ErrorCodes"; }
    OperationNames operation_name() const override { return OperationNames::OPS_PREP_KALMAN_V2; }
    const BaseErrorCode& default_error_code() const override { return VN_060_040_0999(); }
    const std::vector<const BaseErrorCode*>& members() const override;
};

// The V2 filter step, separate from the preparation step in 040. It has two numbered entries and
// the default, where the preparation table has one.
class OpsKalmanV2ErrorCodes final : public BaseEngineOpsErrorCode {
public:
    static const OpsKalmanV2ErrorCodes& instance();
    static const BaseErrorCode& VN_060_041_0001();
    static const BaseErrorCode& VN_060_041_0002();
    static const BaseErrorCode& VN_060_041_0999();
    std::string_view name() const override { return "OpsKalmanV2ErrorCodes"; }
    OperationNames operation_name() const override { return OperationNames::OPS_KALMAN_V2; }
    const BaseErrorCode& default_error_code() const override { return VN_060_041_0999(); }
    const std::vector<const BaseErrorCode*>& members() const override;
};

// The text is "OpsBlenderV2Export", with the version in the middle, while "OpsKalmanV2" has it at
// the end. Its first-generation namesake, table 001, has two numbered entries against one here.
class OpsBlenderV2ExportErrorCodes final : public BaseEngineOpsErrorCode {
public:
    static const OpsBlenderV2ExportErrorCodes& instance();
    static const BaseErrorCode& VN_060_042_0001();
    static const BaseErrorCode& VN_060_042_0999();
    std::string_view name() const override { return "OpsBlenderV2ExportErrorCodes"; }
    OperationNames operation_name() const override { return OperationNames::OPS_BLENDER_V2_EXPORT; }
    const BaseErrorCode& default_error_code() const override { return VN_060_042_0999(); }
    const std::vector<const BaseErrorCode*>& members() const override;
};

// Both words are plural in the engine text, "OpsAnimationFilesExports"; the singular "Export" of
// the other export operations would not match.
class OpsAnimationFilesExportsErrorCodes final : public BaseEngineOpsErrorCode {
public:
    static const OpsAnimationFilesExportsErrorCodes& instance();
    static const BaseErrorCode& VN_060_043_0001();
    static const BaseErrorCode& VN_060_043_0002();
    static const BaseErrorCode& VN_060_043_0999();
    std::string_view name() const override { return "OpsAnimationFilesExportsErrorCodes"; }
    OperationNames operation_name() const override { return OperationNames::OPS_ANIMATION_FILES_EXPORTS; }
    const BaseErrorCode& default_error_code() const override { return VN_060_043_0999(); }
    const std::vector<const BaseErrorCode*>& members() const override;
};

// Enum value 44, table number 044. Two other operations also have "Blend" as a target in their
// names, 018 and 033, and keep their own tables.
class OpsBlendFilesCreationErrorCodes final : public BaseEngineOpsErrorCode {
public:
    static const OpsBlendFilesCreationErrorCodes& instance();
    static const BaseErrorCode& VN_060_044_0001();
    static const BaseErrorCode& VN_060_044_0999();
    std::string_view name() const override { return "OpsBlendFilesCreationErrorCodes"; }
    OperationNames operation_name() const override { return OperationNames::OPS_BLEND_FILES_CREATION; }
    const BaseErrorCode& default_error_code() const override { return VN_060_044_0999(); }
    const std::vector<const BaseErrorCode*>& members() const override;
};

// The generation is part of the text, "OpsHandsGen2", and the older-looking
// "OpsHand3dPoseOnTracks" remains a separate operation with table 012.
class OpsHandsGen2ErrorCodes final : public BaseEngineOpsErrorCode {
public:
    static const OpsHandsGen2ErrorCodes& instance();
    static const BaseErrorCode& VN_060_045_0001();
    static const BaseErrorCode& VN_060_045_0999();
    std::string_view name() const override { return "OpsHandsGen2ErrorCodes"; }
    OperationNames operation_name() const override { return OperationNames::OPS_HANDS_GEN2; }
    const BaseErrorCode& default_error_code() const override { return VN_060_045_0999(); }
    const std::vector<const BaseErrorCode*>& members() const override;
};

// The last table, with enum value 46 and number 046; as values start at 0, kOperationNameCount is
// 47. An operation appended after it would get value 47 and could take 047, and would need a
// kNames row, the raised count and a registry entry besides its class.
class OpsOnlineBallTrackingErrorCodes final : public BaseEngineOpsErrorCode {
public:
    static const OpsOnlineBallTrackingErrorCodes& instance();
    static const BaseErrorCode& VN_060_046_0001();
    static const BaseErrorCode& VN_060_046_0999();
    std::string_view name() const override { return "OpsOnlineBallTrackingErrorCodes"; }
    OperationNames operation_name() const override { return OperationNames::OPS_ONLINE_BALL_TRACKING; }
    const BaseErrorCode& default_error_code() const override { return VN_060_046_0999(); }
    const std::vector<const BaseErrorCode*>& members() const override;
};

} // namespace vorn::errors
