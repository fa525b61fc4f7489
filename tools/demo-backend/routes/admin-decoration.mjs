// Endpoints of the admin-decoration pages.
export default [];
