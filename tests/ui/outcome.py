"""How a step of the drive ends when it does not pass."""


class StepFailed(Exception):
    """The program did not do what the step asked of it."""


class Pending(Exception):
    """The step needs a part of the program that is not built yet."""
