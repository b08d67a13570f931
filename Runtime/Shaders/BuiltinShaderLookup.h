#pragma once
// How the shader system finds its built-in shaders ("Internal-ErrorShader.shader",
// "Internal-Clear.shader") among the built-in resources: installed by the player's start-up.

class Shader;
typedef Shader* (*BuiltinShaderLookupFunc)(const char* name);
void SetBuiltinShaderLookup(BuiltinShaderLookupFunc lookup);
