COLOR "red"
