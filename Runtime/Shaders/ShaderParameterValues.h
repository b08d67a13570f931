#pragma once
// The self-describing parameter buffer a GPU program applies: value groups (global values, then
// one group per constant buffer; each entry a header (count << 16 | position) and its data, the
// group ended by 0xFFFF), texture bindings, buffer bindings ended by -1, and samplers. Values are
// fetched through the property lookup (material sheet, global sheet, built-ins, defaults).

#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

// While a display list is recorded, the values that may change before it is replayed (those not
// taken from the first sheet) are noted: where they sit in the output and where they came from.
struct ParameterValuePatch
{
    // 0 float, 1 vector, 2 matrix, 3 texture binding, 4 buffer (an integer).
    int32_t kind = 0;
    // Byte position of the value in the output.
    uint32_t position = 0;
    // (source offset in its sheet, built-in index or -1) << 32 | property id (built-in ids carry their tag).
    uint64_t reference = 0;
    // Textures: the parameter's index and its sampler index (bit 31: the sampler is multisampled).
    uint32_t bindingA = 0;
    uint32_t bindingB = 0;
    uint16_t sourceArraySize = 1;
    uint16_t elementCount = 1;
};

// Appends one parameter buffer for the table. With patches given (recording), missingTexture is set
// when a texture was found nowhere and every value not from the first sheet adds a patch.
void WriteParameterValues(const GpuProgramParameters& parameters, const ShaderPropertySheet* first, const ShaderPropertySheet* second,
                          std::vector<uint8_t>& out, bool* missingTexture = nullptr, std::vector<ParameterValuePatch>* patches = nullptr);
// Only the parameters present in the sheet.
void WriteSheetParameterValues(const GpuProgramParameters& parameters, const ShaderPropertySheet& sheet, std::vector<uint8_t>& out);

// What one shader stage has bound: its program and parameter table (null program: no binding).
struct StageParameterBinding
{
    GpuProgram* program = nullptr;
    const GpuProgramParameters* parameters = nullptr;
};
// Stages the parameter values of every bound stage into one growable buffer, in stage order: each
// bound stage gets its program, table and a pointer to its values (made once every stage is
// written, as the buffer may move while it grows) and, when asked, the values' size; unbound
// stages get nulls and 0.
void PrepareStageParameterBuffers(std::vector<uint8_t>& buffer, GpuProgram* programs[kShaderTypeCount],
                                  const GpuProgramParameters* tables[kShaderTypeCount], const uint8_t* values[kShaderTypeCount],
                                  const StageParameterBinding bindings[kShaderTypeCount], const ShaderPropertySheet* first,
                                  const ShaderPropertySheet* second, uint32_t* sizes = nullptr);
