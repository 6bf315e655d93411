# Sources of src/background.
