// The story ring: a band swept through the story colours, on a soft glow of
// the accent colour. Drawn in one pass, without masks or offscreen layers.
#version 440

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 itemSize;
    float outerRadius; // of the band, in pixels
    float band;        // its width
    float sigma;       // of the glow
    vec4 glowColor;    // premultiplied
};

const vec3 orange = vec3(1.0, 0.651, 0.239);
const vec3 pink = vec3(1.0, 0.239, 0.796);
const vec3 violet = vec3(0.608, 0.420, 1.0);

vec3 sweep(float t)
{
    if (t < 0.33)
        return mix(orange, pink, t / 0.33);
    if (t < 0.66)
        return mix(pink, violet, (t - 0.33) / 0.33);
    return mix(violet, orange, (t - 0.66) / 0.34);
}

float erf1(float x)
{
    float s = sign(x);
    float a = abs(x);
    x = 1.0 + (0.278393 + (0.230389 + 0.078108 * (a * a)) * a) * a;
    x *= x;
    return s - s / (x * x);
}

void main()
{
    vec2 p = qt_TexCoord0 * itemSize - itemSize * 0.5;
    float d = length(p) - (outerRadius - band * 0.5); // from the band's middle
    float coverage = clamp(band * 0.5 - abs(d) + 0.5, 0.0, 1.0);
    float k = 0.70710678 / max(sigma, 0.5);
    float glow = 0.5 * (erf1((d + band * 0.5) * k) - erf1((d - band * 0.5) * k));
    float t = fract(atan(p.y, p.x) / 6.2831853 + 1.0);
    vec4 ring = vec4(sweep(t), 1.0) * coverage;
    fragColor = (ring + glowColor * glow * (1.0 - coverage)) * qt_Opacity;
}
