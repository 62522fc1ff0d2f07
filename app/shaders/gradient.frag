// A linear gradient through three colours, laid on the coverage of a source
// such as a glyph.
#version 440

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 itemSize;
    vec2 from;       // where the gradient starts and ends, in pixels
    vec2 to;
    vec4 first;      // premultiplied
    vec4 middle;
    vec4 last;
};

layout(binding = 1) uniform sampler2D source;

void main()
{
    vec2 p = qt_TexCoord0 * itemSize;
    vec2 axis = to - from;
    float t = clamp(dot(p - from, axis) / max(dot(axis, axis), 1e-4), 0.0, 1.0);
    vec4 colour = t < 0.5 ? mix(first, middle, t * 2.0) : mix(middle, last, t * 2.0 - 1.0);
    fragColor = colour * texture(source, qt_TexCoord0).a * qt_Opacity;
}
