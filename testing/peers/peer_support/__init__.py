"""Code shared by the outside test peers: framing, schemas, certificates,
loopback-only ICE, the peer payload format and a Connect stream client."""
