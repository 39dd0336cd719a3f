#include "OpsErrorRegistry.h"

#include "OpsErrorCodes.h"

namespace vorn::errors {

// The tables are named here one by one rather than registering themselves from static objects in
// their own files: nothing else refers to most of them, so a linker taking them from the static
// library would drop self-registering files, and the registry would silently come up short.
const std::vector<const BaseEngineOpsErrorCode*>& allOpsErrorTables() {
    static const std::vector<const BaseEngineOpsErrorCode*> all{
        &OpsBlenderFBXExportErrorCodes::instance(),
        &OpsCalibrateArucoErrorCodes::instance(),
        &OpsCalibrateErrorCodes::instance(),
        &OpsCorrectCalibErrorCodes::instance(),
        &OpsDetectMarkerObjectsErrorCodes::instance(),
        &OpsDetectObjectsErrorCodes::instance(),
        &OpsDownloadDatasetErrorCodes::instance(),
        &OpsDownloadInputsErrorCodes::instance(),
        &OpsExtractVornFileErrorCodes::instance(),
        &OpsFinalizeARunErrorCodes::instance(),
        &OpsFloorPlaneRootAdjustmentErrorCodes::instance(),
        &OpsHand3dPoseOnTracksErrorCodes::instance(),
        &OpsInputVideosAudiosErrorCodes::instance(),
        &OpsJerseyClassifyErrorCodes::instance(),
        &OpsKalmanMonocularErrorCodes::instance(),
        &OpsKalmanErrorCodes::instance(),
        &OpsMarkerKalmanFilterErrorCodes::instance(),
        &OpsMarkersToBlendErrorCodes::instance(),
        &OpsMayaExportErrorCodes::instance(),
        &OpsMdcDetectionsErrorCodes::instance(),
        &OpsMdcTrackingErrorCodes::instance(),
        &OpsZorozErrorCodes::instance(),
        &OpsOnFailureErrorCodes::instance(),
        &OpsPose2dSingleFrameErrorCodes::instance(),
        &OpsPose3dMonoErrorCodes::instance(),
        &OpsPose3dMultiviewErrorCodes::instance(),
        &OpsPrepKalmanDataErrorCodes::instance(),
        &OpsPrepareActorProfileErrorCodes::instance(),
        &OpsPrepareRunDataErrorCodes::instance(),
        &OpsQualityMetricsErrorCodes::instance(),
        &OpsReportCalibErrorCodes::instance(),
        &OpsRigsPrepConstrainToUrdfErrorCodes::instance(),
        &OpsRigsPrepFbxToBlendErrorCodes::instance(),
        &OpsRigsPrepRender360PreviewErrorCodes::instance(),
        &OpsSyncMultiviewVideosErrorCodes::instance(),
        &OpsTrackingCalibErrorCodes::instance(),
        &OpsUploadOutputsErrorCodes::instance(),
        &OpsVisualizationErrorCodes::instance(),
        &OpsZipDataErrorCodes::instance(),
        &OpsUnknownOperationErrorCodes::instance(),
        &OpsPrepKalmanV2ErrorCodes::instance(),
        &OpsKalmanV2ErrorCodes::instance(),
        &OpsBlenderV2ExportErrorCodes::instance(),
        &OpsAnimationFilesExportsErrorCodes::instance(),
        &OpsBlendFilesCreationErrorCodes::instance(),
        &OpsHandsGen2ErrorCodes::instance(),
        &OpsOnlineBallTrackingErrorCodes::instance(),
    };
    return all;
}

OpsErrorRegistry buildOpsRegistry(std::span<const BaseEngineOpsErrorCode* const> tables) {
    OpsErrorRegistry registry;
    for (const auto* table : tables)
        registry.insert_or_assign(std::string(toString(table->operation_name())), table);
    return registry;
}

const OpsErrorRegistry& codes() {
    static const OpsErrorRegistry registry = buildOpsRegistry(allOpsErrorTables());
    return registry;
}

const BaseEngineOpsErrorCode& opsErrorCodesFor(std::string_view operationName) {
    const auto& registry = codes();
    const auto it = registry.find(operationName);
    if (it == registry.end())
        return OpsUnknownOperationErrorCodes::instance();
    return *it->second;
}

const BaseEngineOpsErrorCode& opsErrorCodesFor(OperationNames operation) {
    return opsErrorCodesFor(toString(operation));
}

} // namespace vorn::errors
