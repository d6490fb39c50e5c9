"""World 3."""
LEVELS = []
