# The same layout as our box drop: 25 x 20 columns of two unit boxes, each
# turned a little, on a 200 x 200 floor; 600 physics steps of 0.02 s, timed
# from the first step to the last. Prints "godot boxdrop: MS ms, N asleep".
extends SceneTree

const BOXES = 1000
var STEPS = 600
var boxes = []
var steps = 0
var started = 0

func _init():
	# BOXDROP_STEPS=0 builds the scene and stops: the cost to take away.
	if OS.has_environment("BOXDROP_STEPS"):
		STEPS = int(OS.get_environment("BOXDROP_STEPS"))
	var floor_body = StaticBody.new()
	var floor_shape = CollisionShape.new()
	var fs = BoxShape.new()
	fs.extents = Vector3(100, 0.5, 100)
	floor_shape.shape = fs
	floor_body.add_child(floor_shape)
	floor_body.translation = Vector3(0, -0.5, 0)
	get_root().add_child(floor_body)
	var shape = BoxShape.new()
	shape.extents = Vector3(0.5, 0.5, 0.5)
	for i in range(BOXES):
		var x = i % 25
		var z = (i / 25) % 20
		var y = i / 500
		var b = RigidBody.new()
		b.mass = 1
		var c = CollisionShape.new()
		c.shape = shape
		b.add_child(c)
		var yaw = deg2rad((i * 37) % 90)
		var tilt = deg2rad((i * 13) % 11)
		b.transform = Transform(Basis(Vector3(0, 1, 0), yaw) * Basis(Vector3(1, 0, 0), tilt),
				Vector3(1.8 * x, 1.5 + 1.6 * y, 1.8 * z))
		get_root().add_child(b)
		boxes.append(b)

func _iteration(_delta):
	if steps == 0:
		started = OS.get_ticks_usec()
	steps += 1
	if steps >= STEPS + 1:
		var ms = (OS.get_ticks_usec() - started) / 1000.0
		var asleep = 0
		for b in boxes:
			if b.sleeping:
				asleep += 1
		print("godot boxdrop: %.1f ms, %d asleep" % [ms, asleep])
		quit()
	return false
