ERROR "", 5
