#pragma once

#include <cstdint>

// The probe driver's four operations, as a driver library exports them.
#if defined(_WIN32)
#define TAVREL_DRIVER_CALL __stdcall
#define TAVREL_DRIVER_EXPORT __declspec(dllexport)
#else
#define TAVREL_DRIVER_CALL
#define TAVREL_DRIVER_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
/// Opens the probe; a handle of at least 1 means it is open.
typedef int16_t(TAVREL_DRIVER_CALL* RododiRoverOpenUnitFn)(void);
/// Writes a zero-terminated text of at most `size` bytes for info `index` into `buffer`.
typedef int16_t(TAVREL_DRIVER_CALL* RododiRoverGetUnitInfoFn)(int16_t handle, char* buffer, int32_t size,
                                                              int32_t index);
/// Reads raw temperature (degrees Celsius) and humidity (%RH); a result below 1 is a failure.
typedef int16_t(TAVREL_DRIVER_CALL* RododiRoverGetSingleValueFn)(int16_t handle, float* temperature, int32_t one_a,
                                                                 float* humidity, int32_t one_b);
typedef int16_t(TAVREL_DRIVER_CALL* RododiRoverCloseUnitFn)(int16_t handle);
}
