"""The endurance run (``./dev soak [MINUTES]``): the shipped viewer under Wine, and the viewer's session code built
natively under the thread sanitizer, each through a long session of everything at once on a bad link. It is not
among ``./dev test``'s tests: it takes its minutes, and judges what they show."""
