"""A Jupyter kernel for w, the Wexil interpreter: one w process per notebook."""

from .kernel import WexilKernel

__all__ = ["WexilKernel"]
