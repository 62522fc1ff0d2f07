// A picture cut to a circle with a smooth edge, straight from the picture's
// own texture.
#version 440

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    float diameter; // in pixels
};

layout(binding = 1) uniform sampler2D source;

void main()
{
    float radius = diameter * 0.5;
    float d = length((qt_TexCoord0 - 0.5) * diameter);
    float coverage = clamp(radius - d + 0.5, 0.0, 1.0);
    fragColor = texture(source, qt_TexCoord0) * coverage * qt_Opacity;
}
