#pragma once
// The set-up of the camera layer tests: the engine with cameras, lights and textures bound, a
// recording device, built-in shaders packed from the data folder, and a graphics settings object
// whose built-in records the tests fill.

#include <string>
#include <vector>

#include "Runtime/Camera/tests/CameraTestFixture.h"
#include "Runtime/Graphics/Mesh/tests/MeshTestDevice.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

namespace layers_test
{
class LayersTest : public camera_test::CameraTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    // A shader packed from a description file of the data folder.
    Shader* LoadShader(const char* file);
    // The draws of the device since the last call, then forgets them.
    std::vector<RecordedDraw> TakeDraws();

    RecordingGfxDevice* device = nullptr;
    GraphicsSettings* settings = nullptr;
    std::vector<Object*> assets;
};
} // namespace layers_test
