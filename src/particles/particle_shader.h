// The drawing shader of the curl-noise particles, "CurlNoiseParticleSystem/CurlParticle".
#pragma once

namespace CurlNoiseParticleSystem {

// Registers the shader with the renderer (once).
void registerParticleShader();

}  // namespace CurlNoiseParticleSystem
