// Placeholder until the shared test helpers are written.
