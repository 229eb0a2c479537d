"""The test deployment: what a portal, broker, relay and host do, written apart from the product.

It reads and writes every message in its own way, so that a mistake on one side shows on the other.
"""
