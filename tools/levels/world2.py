"""World 2."""
LEVELS = []
