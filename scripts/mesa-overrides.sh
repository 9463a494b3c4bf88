# Sourced, with the path of tyxplay as its argument: when the display's only
# OpenGL is Mesa's software renderer (llvmpipe, softpipe, swrast), which
# implements OpenGL 4.6 but announces a lower version unless told otherwise,
# exports Mesa's two overrides. Variables the caller set are left alone.
tyx_mesa_overrides() {
  local tyxplay=$1 info
  [ -n "${MESA_GL_VERSION_OVERRIDE:-}" ] && return 0
  info=$("$tyxplay" --gl-info 2>/dev/null) || return 0
  if printf '%s\n' "$info" | grep -Eq '^renderer: .*(llvmpipe|softpipe|swrast|Software Rasterizer)'; then
    export MESA_GL_VERSION_OVERRIDE=4.6
    export MESA_GLSL_VERSION_OVERRIDE=460
    echo "== Mesa's software renderer: MESA_GL_VERSION_OVERRIDE=4.6 MESA_GLSL_VERSION_OVERRIDE=460"
  fi
}
tyx_mesa_overrides "$1"
