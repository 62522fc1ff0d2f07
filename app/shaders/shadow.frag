// A soft shadow of a rounded rectangle, computed in closed form: the Gaussian
// is integrated exactly across x (through erf) and sampled across y, so a
// glow needs no offscreen pass at all.
#version 440

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 itemSize;   // of this effect, in pixels
    vec2 boxOrigin;  // top-left of the shadowed box, in pixels
    vec2 boxSize;
    float corner;
    float sigma;
    vec4 shadowColor; // premultiplied
};

vec2 erf2(vec2 x)
{
    vec2 s = sign(x);
    vec2 a = abs(x);
    x = 1.0 + (0.278393 + (0.230389 + 0.078108 * (a * a)) * a) * a;
    x *= x;
    return s - s / (x * x);
}

float gaussian(float x, float s)
{
    return exp(-(x * x) / (2.0 * s * s)) / (2.5066283 * s);
}

// Coverage of one row of the rounded box, blurred across x.
float row(float x, float y, float s, float r, vec2 half_)
{
    float delta = min(half_.y - r - abs(y), 0.0);
    float curved = half_.x - r + sqrt(max(0.0, r * r - delta * delta));
    vec2 integral = 0.5 + 0.5 * erf2((x + vec2(-curved, curved)) * (0.70710678 / s));
    return integral.y - integral.x;
}

void main()
{
    vec2 half_ = boxSize * 0.5;
    vec2 p = qt_TexCoord0 * itemSize - (boxOrigin + half_);
    float s = max(sigma, 0.5);
    float r = min(corner, min(half_.x, half_.y));
    float low = p.y - half_.y;
    float high = p.y + half_.y;
    float start = clamp(-3.0 * s, low, high);
    float end = clamp(3.0 * s, low, high);
    float step_ = (end - start) / 4.0;
    float y = start + step_ * 0.5;
    float value = 0.0;
    for (int i = 0; i < 4; ++i) {
        value += row(p.x, p.y - y, s, r, half_) * gaussian(y, s) * step_;
        y += step_;
    }
    fragColor = shadowColor * value * qt_Opacity;
}
