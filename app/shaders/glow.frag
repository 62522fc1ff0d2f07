// One pass of a separable Gaussian blur. The last pass paints the blurred
// coverage in the glow colour and lays the original over it, so every glow
// of the app, whatever its size, runs this one shader.
#version 440

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 texel;      // one texel along this pass's direction
    float deviation; // in texels
    float reach;     // taps on each side of the centre
    float lastPass;  // 1 on the pass that colours and composes
    vec4 glowColor;  // premultiplied
};

layout(binding = 1) uniform sampler2D source;
layout(binding = 2) uniform sampler2D original;

void main()
{
    float spread = 2.0 * deviation * deviation;
    vec4 sum = texture(source, qt_TexCoord0);
    float total = 1.0;
    for (int i = 1; i <= 64; ++i) {
        if (float(i) > reach)
            break;
        float weight = exp(-float(i * i) / spread);
        vec2 offset = texel * float(i);
        sum += weight * (texture(source, qt_TexCoord0 + offset) + texture(source, qt_TexCoord0 - offset));
        total += 2.0 * weight;
    }
    sum /= total;
    if (lastPass > 0.5) {
        vec4 top = texture(original, qt_TexCoord0);
        fragColor = (top + glowColor * sum.a * (1.0 - top.a)) * qt_Opacity;
    } else {
        fragColor = sum * qt_Opacity;
    }
}
