"""The speed rows of ./dev bench: each measures a path of the product against its bare baseline in the same run."""
