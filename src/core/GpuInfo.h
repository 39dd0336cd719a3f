#pragma once
// What the machine's GPU is, and whether it is an NVIDIA GPU with a working driver.

#include <QString>
#include <QVariantMap>

namespace vorn {

// {"gpu_model", "gpu_driver_version"} for one GPU, {"gpu_info": [...]} for several; computed once.
QVariantMap getGpuMap();
// The query itself (uncached).
QVariantMap queryGpuMap();

// The reading of `nvidia-smi --query-gpu=name,driver_version --format=csv,noheader` output.
QVariantMap parseNvidiaSmiOutput(const QString& output);
QVariantMap parseWmicOutput(const QString& output);
QVariantMap parseSystemProfilerOutput(const QString& output);

// {"is_nvidia_gpu": bool, "driver_ok": bool, "details": text} from a GPU map.
QVariantMap checkNvidiaGpu(const QVariantMap& gpuMap);

inline constexpr const char* kNvidiaSmiMissing = "nvidia-smi not found; no NVIDIA GPU or driver installed";
inline constexpr const char* kNoGpuInformation = "No GPU information found";

} // namespace vorn
