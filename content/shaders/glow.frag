#version 460 core
in vec2 uv;
out vec4 color;
uniform sampler2D tex1;
uniform vec4 Param1; // x: glow strength, y: vignette
void main() {
    vec4 c = texture(tex1, uv);
    float d = distance(uv, vec2(0.5));
    color = vec4(c.rgb * (1.0 + Param1.x * c.a) * (1.0 - Param1.y * d * d), 1.0);
}
