#version 460 core
// The effect quad's corners arrive in POSITION as (0, 0) to (1, 1).
in vec2 POSITION;
out vec2 uv;
void main() {
    uv = POSITION;
    gl_Position = vec4(POSITION * 2.0 - 1.0, 0.0, 1.0);
}
