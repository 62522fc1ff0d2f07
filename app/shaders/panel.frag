// A rounded rectangle filled with a diagonal gradient from its top-left to
// its bottom-right corner, with a smooth edge.
#version 440

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 itemSize;
    float corner;
    vec4 first; // premultiplied
    vec4 last;
};

void main()
{
    vec2 p = qt_TexCoord0 * itemSize;
    vec2 half_ = itemSize * 0.5;
    float r = min(corner, min(half_.x, half_.y));
    vec2 q = abs(p - half_) - (half_ - r);
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
    float coverage = clamp(0.5 - d, 0.0, 1.0);
    float t = clamp(dot(p, itemSize) / max(dot(itemSize, itemSize), 1e-4), 0.0, 1.0);
    fragColor = mix(first, last, t) * coverage * qt_Opacity;
}
