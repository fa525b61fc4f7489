// Endpoints of the admin-accounts pages.
export default [];
