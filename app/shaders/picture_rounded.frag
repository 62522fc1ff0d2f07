// A picture with rounded corners and a smooth edge, straight from the
// picture's own texture.
#version 440

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 itemSize; // in pixels
    float corner;  // in pixels
};

layout(binding = 1) uniform sampler2D source;

void main()
{
    vec2 half_ = itemSize * 0.5;
    vec2 q = abs((qt_TexCoord0 - 0.5) * itemSize) - (half_ - vec2(corner));
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - corner;
    float coverage = clamp(0.5 - d, 0.0, 1.0);
    fragColor = texture(source, qt_TexCoord0) * coverage * qt_Opacity;
}
